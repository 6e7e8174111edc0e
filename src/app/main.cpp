// The manager's entry point. The main window is not built yet: a placeholder window stands in.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvendel Kestrix 2.0");
  QLabel window("The main window is not built yet.");
  window.setWindowTitle("Kestrix PRO manager");
  window.resize(693, 490);
  window.show();
  return app.exec();
}
