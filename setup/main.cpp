// setup: installs Cantabrix Professional from the distribution folder it is in.
//   setup                          the dialogs
//   setup --dest DIR               the dialogs, DIR offered as the destination
//   setup --unattended [--dest DIR]  no dialogs: every question gets its default answer
//   setup --uninstall DIR          removes what an install into DIR wrote
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "setup/core/installer.h"
#include "setup/core/manifest.h"
#include "setup/core/unattended_host.h"
#include "setup/dialogs/qt_host.h"
#include "setup/dialogs/setup_window.h"

namespace {

int Usage(FILE* out, int status) {
    std::fprintf(out,
                 "usage: setup [--dest DIR]\n"
                 "       setup --unattended [--dest DIR]\n"
                 "       setup --uninstall DIR\n\n"
                 "exit status: 0 installed (or removed) completely, 1 not installed, 2 installed\n"
                 "with files passed over or without the menu entries, 3 bad usage\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A file grown past the size limit is an out-of-space error of that file, not the end.
    std::signal(SIGXFSZ, SIG_IGN);
    cxsetup::SetupOptions options;
    options.root = geteuid() == 0;
    bool unattended = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--unattended") == 0) {
            unattended = true;
        } else if (std::strcmp(argv[i], "--dest") == 0 && i + 1 < argc) {
            options.destination = argv[++i];
        } else if (std::strcmp(argv[i], "--uninstall") == 0 && i + 1 < argc) {
            return cxsetup::Uninstall(argv[++i], stdout);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            return Usage(stdout, 0);
        } else {
            return Usage(stderr, 3);
        }
    }
    if (unattended) {
        cxsetup::UnattendedHost host(stdout);
        return cxsetup::ExitStatus(cxsetup::RunSetup(host, options));
    }

    QApplication app(argc, argv);
    cxsetup::SetupWindow window;
    // The whole screen, also where no window manager is there to make it so.
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.showFullScreen();
    cxsetup::QtHost host(window);
    int status = 1;
    QTimer::singleShot(0, &window, [&] {
        status = cxsetup::ExitStatus(cxsetup::RunSetup(host, options));
        app.quit();
    });
    app.exec();
    return status;
}
