#pragma once
// Programs, documents and web addresses on the Linux desktop.
#include <QIcon>

#include "platform/Shell.h"

namespace kestrix {

class TLinuxShell : public IShell {
 public:
  std::unique_ptr<IProcess> StartProgram(const std::string& program,
                                         const std::string& file) override;
  // The program comes from the XDG MIME associations: the file's type, `xdg-mime query
  // default`, that desktop entry's Exec line.
  std::unique_ptr<IProcess> OpenDocument(const std::string& file) override;
  // Looks for the program's executable among this user's processes.
  bool ProgramAlreadyRunning(const std::string& program, const std::string& file) override;
  // Through xdg-open, started apart from us. xdg-open drops the "#section" of a file address,
  // so such an address goes through a forwarding page (see AddressKeepingFragment).
  bool OpenUrl(const std::string& url) override;
  // The desktop's trash, as file managers keep it.
  bool MoveToTrash(const std::string& path, std::string& trashedAs) override;
};

// The desktop entry id associated with a MIME type ("" when there is none).
std::string DefaultDesktopIdFor(const std::string& mimeType);

// The small icon of a program or file: a desktop entry's Icon, the program's themed icon by
// name, or the icon of the file's type; the generic program icon otherwise.
QIcon SmallIconFor(const std::string& path);

}  // namespace kestrix
