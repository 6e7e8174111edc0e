// data_control_offer: another program on a Wayland clipboard, for the tests. It offers several
// types at once through the wlroots data-control protocol, each from a file, and answers each as
// told:
//   data_control_offer TYPE=FILE[@MS] TYPE=never TYPE=endless ...   (the last "=" ends the type)
// @MS sends the file in pieces of 1 KiB with MS milliseconds between them (a slow owner that keeps
// talking); "never" takes the request and sends nothing, holding the pipe open; "endless" sends
// until the reader closes its end. Prints "ready" once its offer is the clipboard, "asked TYPE"
// for each request, and ends when another program takes it ("cancelled").
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TType {
  std::string Name;
  std::string Bytes;
  int PauseMs = 0;
  bool Never = false;
  bool Endless = false;
};

struct TClient {
  std::vector<TType> Types;
  wl_seat* Seat = nullptr;
  zwlr_data_control_manager_v1* Manager = nullptr;
  bool Cancelled = false;
  std::vector<std::thread> Senders;
  std::vector<int> Held;  // pipes of requests never answered
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto* client = static_cast<TClient*>(data);
  if (std::strcmp(interface, "wl_seat") == 0 && !client->Seat)
    client->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0)
    client->Manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

void Send(void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd) {
  auto* client = static_cast<TClient*>(data);
  std::printf("asked %s\n", mimeType);
  std::fflush(stdout);
  for (const TType& type : client->Types) {
    if (type.Name != mimeType) continue;
    if (type.Endless) {
      client->Senders.emplace_back([fd] {
        const std::string piece(1 << 20, 'e');
        while (write(fd, piece.data(), piece.size()) > 0) {
        }
        close(fd);
      });
      return;
    }
    if (type.Never) {
      client->Held.push_back(fd);
      return;
    }
    client->Senders.emplace_back([fd, &type] {
      const std::size_t piece = type.PauseMs ? 1024 : type.Bytes.size();
      for (std::size_t at = 0; at < type.Bytes.size(); at += piece) {
        if (at && type.PauseMs)
          std::this_thread::sleep_for(std::chrono::milliseconds(type.PauseMs));
        const std::size_t size = std::min(piece, type.Bytes.size() - at);
        for (std::size_t done = 0; done < size;) {
          const ssize_t put = write(fd, type.Bytes.data() + at + done, size - done);
          if (put <= 0) {
            close(fd);
            return;
          }
          done += static_cast<std::size_t>(put);
        }
      }
      close(fd);
    });
    return;
  }
  close(fd);
}

void Cancelled(void* data, zwlr_data_control_source_v1*) {
  static_cast<TClient*>(data)->Cancelled = true;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  TClient client;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto equals = argument.rfind('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr,
                   "usage: data_control_offer TYPE=FILE[@MS] | TYPE=never | TYPE=endless ...\n");
      return 2;
    }
    TType type{argument.substr(0, equals), {}, 0, false, false};
    std::string file = argument.substr(equals + 1);
    if (file == "never") {
      type.Never = true;
    } else if (file == "endless") {
      type.Endless = true;
    } else {
      if (const auto at = file.rfind('@'); at != std::string::npos) {
        type.PauseMs = std::stoi(file.substr(at + 1));
        file.resize(at);
      }
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "data_control_offer: cannot read %s\n", file.c_str());
        return 2;
      }
      type.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    client.Types.push_back(std::move(type));
  }

  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "data_control_offer: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  const wl_registry_listener registryListener{Global, GlobalRemove};
  wl_registry_add_listener(registry, &registryListener, &client);
  wl_display_roundtrip(display);
  if (!client.Seat || !client.Manager) {
    std::fprintf(stderr, "data_control_offer: the compositor offers no data-control\n");
    return 1;
  }
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(client.Manager, client.Seat);
  zwlr_data_control_source_v1* source =
      zwlr_data_control_manager_v1_create_data_source(client.Manager);
  const zwlr_data_control_source_v1_listener sourceListener{Send, Cancelled};
  zwlr_data_control_source_v1_add_listener(source, &sourceListener, &client);
  for (const TType& type : client.Types)
    zwlr_data_control_source_v1_offer(source, type.Name.c_str());
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);

  while (!client.Cancelled && wl_display_dispatch(display) >= 0) {
  }
  std::printf("cancelled\n");
  std::fflush(stdout);
  for (std::thread& sender : client.Senders) sender.join();
  for (int fd : client.Held) close(fd);
  zwlr_data_control_source_v1_destroy(source);
  zwlr_data_control_device_v1_destroy(device);
  wl_display_disconnect(display);
  return 0;
}
