// The process's settings object. Its priority makes it constructed before, and destroyed
// after, every static object that has none, the application object included.
#include "textfile/KelIniFile.h"

CKelIniFile theIniFile __attribute__((init_priority(1000)));
