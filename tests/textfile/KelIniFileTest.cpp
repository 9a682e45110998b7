/*
 * Checks the global ini-file object. It must be unused and empty before any use, and a filled
 * instance must be destroyed without error. In two child programs, the object must be built before
 * the application runs and destroyed after it.
 */
#include "textfile/KelIniFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace {

TEST(KelIniFileTest, TheSettingsObjectAsConstructed) {
    EXPECT_EQ(theIniFile.m_strIniName, CString("ini.ini"));
    EXPECT_FALSE(theIniFile.m_file.IsOpen());
    EXPECT_TRUE(theIniFile.m_arrStrings.IsEmpty());
    EXPECT_TRUE(theIniFile.m_mapStrStr.IsEmpty());
    EXPECT_TRUE(theIniFile.m_mapStrPtr.IsEmpty());
    EXPECT_EQ(theIniFile.m_mapStrStr.GetBlockSize(), 10);
    EXPECT_EQ(theIniFile.m_mapStrPtr.GetBlockSize(), 10);
}

TEST(KelIniFileTest, DestroysAFilledObjectCleanly) {
    auto ini = std::make_unique<CKelIniFile>();
    ini->m_arrStrings.Add("entry");
    ini->m_mapStrStr["k"] = "v";
    ini.reset();  // under the sanitizers a leak or double free here fails the run
}

TEST(KelIniFileTest, LivesAroundTheApplicationObjectInEitherLinkOrder) {
    // Both probe programs must print the same three lines in this order and exit with 0.
    for (const char* program : {ZELKAR_INI_ORDER_FIRST, ZELKAR_INI_ORDER_LAST}) {
        zelkar::test::ChildProcess probe(program, {});
        EXPECT_EQ(probe.ReadAll(), "constructed ini.ini\nrunning ini.ini\ndestroyed ini.ini\n")
            << program;
        EXPECT_EQ(probe.Wait(), 0);
    }
}

}  // namespace
