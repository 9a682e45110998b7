// zelkar as it would be with its capture in its own process, for the benchmarks to compare with
// the worker: the same program in every other respect.
#include "app/CaptureSettings.h"
#include "app/ZelkarApp.h"

CZelkarApp theApp;

int main(int argc, char** argv) {
    ConfigureCapture(CaptureSettings{true});
    return ZelkarMain(argc, argv);
}
