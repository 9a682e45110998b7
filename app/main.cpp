// The program's entry: the application object, then the request server or, started as one, a
// capture worker.
#include "app/CaptureSettings.h"
#include "app/ZelkarApp.h"

// The one application object: an ordinary global, so that the settings object (theIniFile,
// textfile/KelIniFile.h) is constructed before it and destroyed after it.
CZelkarApp theApp;

int main(int argc, char** argv) {
    return ZelkarMain(argc, argv);
}
