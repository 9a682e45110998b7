/*
 * Sets the settings object's relative file name, and empties its string array when the object is
 * destroyed.
 */
#include "textfile/KelIniFile.h"

CKelIniFile::CKelIniFile() : m_mapStrStr(10), m_mapStrPtr(10) {
    m_strIniName = "ini.ini";
}

CKelIniFile::~CKelIniFile() {
    if (m_arrStrings.GetSize() > 0) {
        m_arrStrings.RemoveAll();
    }
}
