/*
 * These tests check the exception classes. They cover the texts GetErrorMessage gives, its cutting
 * of a message to the caller's room, and that the memory exception survives repeated Delete calls.
 * They also check the mapping from Windows error numbers to CFileException causes.
 */
#include "platform/mfc/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/last_error.h"

namespace {

std::string MessageOf(const CException& e, UINT room = 512) {
    // The '#' fill is replaced up to the terminator GetErrorMessage writes, and c_str then ends
    // the copy there. The room defaults to 512 bytes.
    std::string text(room, '#');
    EXPECT_TRUE(e.GetErrorMessage(text.data(), room));
    return text.c_str();
}

template <typename Throw>
std::string CaughtText(Throw raise) {
    try {
        raise();
    } catch (CException* e) {
        std::string text = MessageOf(*e);
        e->Delete();
        return text;
    }
    return "nothing thrown";
}

TEST(ExceptionsTest, TextsOfTheClassLibrary) {
    EXPECT_EQ(CaughtText([] { AfxThrowInvalidArgException(); }),
              "Encountered an improper argument.");
    EXPECT_EQ(CaughtText([] { AfxThrowMemoryException(); }), "Out of memory.");
    // Only checked to be non-empty; its exact wording is not pinned.
    EXPECT_FALSE(CaughtText([] { AfxThrowResourceException(); }).empty());
    // The file exception's text must include the file name it was raised for.
    const std::string fileText =
        CaughtText([] { CFileException::ThrowOsError(ERROR_FILE_NOT_FOUND, "/nowhere/x.log"); });
    EXPECT_NE(fileText.find("/nowhere/x.log"), std::string::npos) << fileText;
}

TEST(ExceptionsTest, MessageIsCutToTheCallersRoom) {
    CInvalidArgException e;
    char small[9];
    // Nine bytes of room hold eight characters and the terminator, hence "Encounte".
    ASSERT_TRUE(e.GetErrorMessage(small, sizeof small));
    EXPECT_STREQ(small, "Encounte");
    // With no room at all, GetErrorMessage reports failure.
    EXPECT_FALSE(e.GetErrorMessage(small, 0));
}

TEST(ExceptionsTest, MemoryExceptionSurvivesRepeatedDeletes) {
    // It is a static object: Delete must not free it, however often it is thrown.
    for (int i = 0; i < 3; ++i) {
        try {
            AfxThrowMemoryException();
        } catch (CMemoryException* e) {
            e->Delete();
        }
    }
}

TEST(ExceptionsTest, FileCausesFromWindowsNumbers) {
    // Each listed Windows error has its own cause; ERROR_INVALID_FUNCTION maps to
    // genericException.
    const std::pair<LONG, int> cases[] = {
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_INVALID_FUNCTION, CFileException::genericException},
    };
    for (const auto& [os, cause] : cases) {
        EXPECT_EQ(CFileException::OsErrorToException(os), cause) << os;
    }
    try {
        // ThrowOsError keeps the raw number (5 for ERROR_ACCESS_DENIED), the cause derived from
        // it, and the file name.
        CFileException::ThrowOsError(ERROR_ACCESS_DENIED, "f");
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        EXPECT_EQ(e->m_lOsError, 5);
        EXPECT_EQ(e->m_strFileName, CString("f"));
        e->Delete();
    }
}

}  // namespace
