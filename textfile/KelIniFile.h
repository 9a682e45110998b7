// The settings-file object. One exists for the life of the process, `theIniFile`; nothing
// reads or changes it.
//
// Order of construction: theIniFile is constructed before the application object and destroyed
// after it, whatever the link order. It is defined with GCC's init_priority(1000), which puts
// its construction ahead of every static object without a priority (those run at the default,
// last), and static objects are destroyed in the reverse order of their construction. For this
// to hold, the application object must be an ordinary global without init_priority (or with a
// number above 1000), and the program must link the object library zelkar_theinifile, which
// holds the definition: a static library member that nothing refers to would be left out.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/Collections.h"
#include "textfile/KelUTF8File.h"

class CKelIniFile {
public:
    CKelIniFile();
    virtual ~CKelIniFile();
    CKelIniFile(const CKelIniFile&) = delete;
    CKelIniFile& operator=(const CKelIniFile&) = delete;

    CString m_strIniName;  // "ini.ini", a relative name, never opened
    CKelUTF8File m_file;
    CStringArray m_arrStrings;
    CMapStringToString m_mapStrStr;
    CMapStringToPtr m_mapStrPtr;
};

extern CKelIniFile theIniFile;
