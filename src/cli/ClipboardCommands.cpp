// kbank capture / put: the desktop clipboard into a numbered clipboard of a bank and back, as
// the manager's "&Paste from standard clipboard" and "&Copy to standard clipboard" do.
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "cli/BankPath.h"
#include "cli/Commands.h"
#include "platform/linux/ClipboardReading.h"
#include "platform/linux/DesktopServices.h"
#include "platform/linux/WaylandClipboard.h"
#include "platform/linux/X11Clipboard.h"
#include "store/BankFormat.h"
#include "store/Banks.h"
#include "store/ClipWriteLock.h"
#include "platform/ClipTransfer.h"
#include "base/FieldText.h"

namespace kestrix::cli {

namespace {

struct TTarget {
  std::unique_ptr<TBanks> banks;
  TBankItem* bank = nullptr;
  int number = -1;
};

// Loads the bank the way `kbank show` and the manager do: clipboard files beside the bank file.
std::string LoadTarget(const Args& args, const char* command, TTarget& target) {
  if (args.size() != 2) return std::string(command) + " takes BANKFILE NUMBER";
  const std::string& path = args[0];
  const std::string& number = args[1];
  if (number.size() != 1 || number[0] < '0' || number[0] > '9')
    return "the clipboard number must be 0 to 9, not \"" + number + "\"";
  target.number = number[0] - '0';
  target.banks = std::make_unique<TBanks>("./");
  target.bank = LoadBankFile(*target.banks, path);
  if (!target.bank) return path + " is not a bank file or cannot be read";
  return {};
}

// kbank speaks in "kbank: " lines only; Qt's own remarks about the environment stay out.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "kbank: %s\n", message.toLocal8Bit().constData());
}

constexpr char BackgroundRefused[] =
    "This desktop lets no program use the clipboard in the background; use the manager's window.";

// The toolkit's application, QGuiApplication or only QCoreApplication, with the command line it
// keeps for its whole life; its own messages go quiet but for failures.
template <typename TApplication>
std::unique_ptr<TApplication> StartApplication() {
  qInstallMessageHandler(QuietQt);
  static int argc = 1;
  static char name[] = "kbank";
  static char* argv[] = {name, nullptr};
  return std::make_unique<TApplication>(argc, argv);
}

std::unique_ptr<QGuiApplication> StartGui() { return StartApplication<QGuiApplication>(); }

const char* PutFailure(TPutResult result) {
  switch (result) {
    case TPutResult::NoFile: return "the clipboard is empty (no clipboard file)";
    case TPutResult::NotAClipboard: return "the clipboard file holds no clipboard data";
    case TPutResult::Damaged:
      return "the clipboard file is damaged; the desktop clipboard was left as it was";
    case TPutResult::ClipboardUnavailable: return "cannot open the desktop clipboard";
    case TPutResult::Put: break;
  }
  return "";
}

std::string BeingChangedText(int number) {
  return "clipboard " + std::to_string(number) + " is being changed by another program";
}

}  // namespace

int RunCapture(const Args& args) {
  TTarget target;
  if (std::string error = LoadTarget(args, "capture", target); !error.empty()) return Fail(error);
  // Held from before the reading: the manager or the launcher may be writing this clipboard.
  std::optional<TClipWriteLock> lock;
  lock.emplace(target.banks->ClipFilePathByFileName(*target.bank, target.number));
  if (!lock->Held()) return Fail(BeingChangedText(target.number));
  const TDesktopServices& desktop = TDesktopServices::OfProcess();
  if (!desktop.DesktopReachable())
    return Fail("no display: the desktop clipboard cannot be reached");
  // Through data-control or X11 the clipboard is read by our own readers, and the toolkit's
  // window system, which takes longer to start and to end than reading a small clipboard, is not
  // started.
  const TCommandWay way = desktop.Plan().Command;
  if (way == TCommandWay::Refused) return Fail(BackgroundRefused);
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<IClipboard> clipboard;
  const TSelectionReading reading = desktop.CommandReading();
  const bool direct = bool(reading);
  if (direct) {
    qInstallMessageHandler(QuietQt);
    // The clipboard is read, and a PNG picture decoded once read, on a thread of its own while
    // this one starts the application: under X11 the toolkit's GUI application when a picture is
    // to be mapped (the stored DIB carries the screen's resolution, as in the window), else one
    // that only finds picture decoders.
    TClipboardProgress progress;
    std::promise<bool> pictures;
    TSelectionRead read;
    // The picture's DIB is decoded on a thread of its own once its PNG is read, while the
    // capture writes the rest of the clipboard file.
    TPreparedPicture prepared;
    prepared.Apart = true;
    std::exception_ptr failure;  // not enough memory, say: handed on as if read on this thread
    std::thread reader([&] {
      bool told = false;
      try {
        auto chosen = [&](bool any) {
          told = true;
          pictures.set_value(any);
        };
        read = reading(progress, chosen, &prepared);
      } catch (...) {
        failure = std::current_exception();
        if (!told) pictures.set_value(false);
      }
    });
    // Data-control needs no window system, and the toolkit may have none for a Wayland session:
    // there a picture takes the toolkit's default resolution.
    if (pictures.get_future().get() && way == TCommandWay::X11) {
      // The resolution is the X server's, also in a Wayland session.
      desktop.PrepareToolkitForOffer();
      app = StartGui();
    } else
      app = StartApplication<QCoreApplication>();
    reader.join();
    if (failure) std::rethrow_exception(failure);
    clipboard = std::make_unique<TSnapshotClipboard>(
        SnapshotOfSelection(std::move(read), std::move(prepared)));
  } else {
    app = StartGui();
    clipboard = desktop.MakeClipboard();
  }
  std::string bankRefusal;
  int writeError = 0;
  const TCaptureResult result = CaptureClipboard(*clipboard, *target.banks, *target.bank,
                                                 target.number, &bankRefusal, &writeError);
  int code = 1;
  switch (result) {
    case TCaptureResult::Captured:
      if (!clipboard->LeftOut().empty())
        std::fprintf(stderr, "kbank: %s\n", LeftOutText(clipboard->LeftOut()).c_str());
      code = 0;
      break;
    case TCaptureResult::ClipboardUnavailable:
      code = Fail("cannot read the desktop clipboard");
      if (!clipboard->LeftOut().empty())
        std::fprintf(stderr, "kbank: %s\n", LeftOutText(clipboard->LeftOut()).c_str());
      break;
    case TCaptureResult::ClipboardEmpty: code = Fail("the desktop clipboard is empty"); break;
    case TCaptureResult::WriteFailed:
      code = Fail(WithReason(
          "cannot write " + target.banks->ClipFilePathByFileName(*target.bank, target.number),
          writeError));
      break;
    case TCaptureResult::BeingChanged:
      code = Fail(bankRefusal.empty() ? BeingChangedText(target.number) : bankRefusal);
      break;
    case TCaptureResult::Damaged: code = Fail(DamagedClipText(target.number)); break;
  }
  if (direct) {
    // The file is committed and nothing of the application is left to hand back: taking the
    // toolkit down would cost more than the rest of a small capture.
    std::fflush(nullptr);
    lock.reset();  // its file goes: no destructor runs past _Exit
    std::_Exit(code);
  }
  return code;
}

namespace {

// Offers the formats through data-control, served by `server`'s thread.
TPutResult OfferThroughDataControl(std::vector<TStoredFormat> stored, TDataControlServer& server) {
  TFormatRegistry& registry = ProcessFormatRegistry();
  std::vector<TFormatData> formats;
  std::vector<TFormatInFile> inFile;
  for (TStoredFormat& f : stored) {
    // Registered numbers differ from one process to the next; the name identifies them.
    const std::uint32_t format = f.Id >= FirstRegisteredFormat ? registry.Register(f.Name) : f.Id;
    if (format == 0) continue;
    if (f.InFile)
      inFile.push_back({format, std::move(f.InFile)});
    else
      formats.push_back({format, std::move(f.Data)});
  }
  const std::vector<TStreamedBlock> streamed = StreamedBlocks(std::move(inFile), formats, registry);
  return server.Start(OfferOfFormats(formats, registry, streamed))
             ? TPutResult::Put
             : TPutResult::ClipboardUnavailable;
}

// How often a background server asks the X server whether it still owns the clipboard: a lost
// clipboard is given up within this time, at the cost of one round trip.
constexpr int OwnerCheckMs = 500;

// Hands the outcome to the waiting parent; nothing of ours stays attached to the caller's
// terminal or pipes.
void ReportAndDetach(int report, TPutResult outcome) {
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  char result = static_cast<char>(outcome);
  [[maybe_unused]] ssize_t written = ::write(report, &result, 1);
  ::close(report);
}

// Puts the formats on the desktop clipboard and returns at once, while a child keeps serving
// them until another program takes the clipboard, as xclip does.
int ServeFormats(std::vector<TStoredFormat> formats) {
  const TDesktopServices& desktop = TDesktopServices::OfProcess();
  if (!desktop.DesktopReachable())
    return Fail("no display: the desktop clipboard cannot be reached");
  const TCommandWay way = desktop.Plan().Command;
  if (way == TCommandWay::Refused) return Fail(BackgroundRefused);
  // The offer lives only as long as its owner, so a child keeps serving it after we return, as
  // xclip does. The child is made before Qt starts: Qt's threads do not survive a fork.
  int report[2];
  if (::pipe(report) != 0) return Fail("cannot start the clipboard server");
  pid_t child = ::fork();
  if (child < 0) return Fail("cannot start the clipboard server");
  if (child > 0) {
    ::close(report[1]);
    char result = static_cast<char>(TPutResult::ClipboardUnavailable);
    ssize_t got;
    do got = ::read(report[0], &result, 1);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got != 1) {
      ::waitpid(child, nullptr, 0);
      return Fail("the clipboard server ended early");
    }
    auto outcome = static_cast<TPutResult>(result);
    if (outcome != TPutResult::Put) {
      ::waitpid(child, nullptr, 0);
      return Fail(PutFailure(outcome));
    }
    return 0;
  }

  ::close(report[0]);
  ::setsid();
  if (way == TCommandWay::DataControl) {
    {
      TDataControlServer server;
      const TPutResult outcome = OfferThroughDataControl(std::move(formats), server);
      ReportAndDetach(report[1], outcome);
      server.Wait();
    }  // programs still being sent the offer get the rest first
    ::_exit(0);
  }
  desktop.PrepareToolkitForOffer();
  auto app = StartGui();
  const std::unique_ptr<IClipboard> clipboard = desktop.MakeClipboard();
  TPutResult outcome = PutStoredFormats(*clipboard, std::move(formats));
  // The server is asked, not the toolkit, which may believe it owns a clipboard that another put
  // racing this one holds: such a server would never hear that it has to end.
  auto owns = [] {
    const std::optional<bool> x11 = ToolkitOwnsX11Clipboard();
    return x11 ? *x11 : QGuiApplication::clipboard()->ownsClipboard();
  };
  const bool serve = outcome == TPutResult::Put && !desktop.ToolkitStandsIn() && owns();
  ReportAndDetach(report[1], outcome);
  if (serve) {
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, app.get(),
                     [owns](QClipboard::Mode mode) {
                       if (mode == QClipboard::Clipboard && !owns()) QCoreApplication::quit();
                     });
    // The toolkit does not tell every loss (see ToolkitOwnsX11Clipboard): the server is asked now
    // and then too.
    QTimer ownerCheck;
    QObject::connect(&ownerCheck, &QTimer::timeout, app.get(), [owns] {
      if (!owns()) QCoreApplication::quit();
    });
    ownerCheck.start(OwnerCheckMs);
    app->exec();
  }
  ::_exit(0);
}

}  // namespace

int RunPut(const Args& args) {
  TTarget target;
  if (std::string error = LoadTarget(args, "put", target); !error.empty()) return Fail(error);
  std::vector<TStoredFormat> formats;
  const std::string path = target.banks->ClipFilePathByFileName(*target.bank, target.number);
  TPutResult read = ReadStoredFormats(path, formats, StreamedBlockSize);
  // Something that is there but cannot be read is not an empty clipboard.
  if (const std::string problem = read == TPutResult::NoFile ? ClipFileProblem(path) : "";
      !problem.empty())
    return Fail("cannot read " + path + ": " + problem);
  if (read != TPutResult::Put) return Fail(PutFailure(read));
  return ServeFormats(std::move(formats));
}

int RunServe(const Args& args) {
  if (args.size() != 1) return Fail("serve takes a clipboard file");
  std::vector<TStoredFormat> formats;
  TPutResult read = ReadStoredFormats(args[0], formats, StreamedBlockSize);
  // The file was handed over to us: it goes once read, whatever it held (large blocks are read
  // from it later, through the descriptor kept open).
  std::remove(args[0].c_str());
  if (read != TPutResult::Put) return Fail(PutFailure(read));
  return ServeFormats(std::move(formats));
}

}  // namespace kestrix::cli
