// The program's entry: the application object, the resources, and the application entry.
#include "app/Resources.h"
#include "app/ZelkarApp.h"
#include "platform/user/user.h"

// The one application object: an ordinary global, so that the settings object (theIniFile,
// textfile/KelIniFile.h) is constructed before it and destroyed after it.
CZelkarApp theApp;

int main() {
    zelkar::user::SetProgramResources(&ZelkarResources());
    return AfxWinMain();
}
