// Message tables: each class that handles window messages lists them in a static table that
// names the message (and, for WM_COMMAND, the command identifier) and the member that handles
// it. A class's table chains to its base class's table, so lookups walk from the most derived
// class up to CCmdTarget.
//
// Each entry holds a small adapter that unpacks wParam and lParam into the handler's own
// arguments, so handlers keep their natural signatures (OnSysCommand(UINT, LPARAM), ...).
#pragma once

#include "platform/base/windef.h"

class CCmdTarget;

using AFX_PMSG_ADAPTER = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;         // the window message
    UINT nID;              // WM_COMMAND: the command identifier; other messages: 0
    AFX_PMSG_ADAPTER pfn;  // nullptr ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // nullptr for CCmdTarget, the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// In the class body.
#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override; \
                                                      \
private:

// In the class's source file. The entries between BEGIN and END are written inside a member
// function of theClass, so their adapters may call its protected handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { \
        return GetThisMessageMap();                     \
    }                                                   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
        using ThisClass [[maybe_unused]] = theClass;    \
        using TheBaseClass = baseClass;                 \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, nullptr }                                                                             \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

#define ZELKAR_MSG_TARGET(t) static_cast<ThisClass*>(t)

// WM_COMMAND with one identifier: void memberFxn().
#define ON_COMMAND(id, memberFxn)                                                      \
    {WM_COMMAND, static_cast<UINT>(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
         (ZELKAR_MSG_TARGET(t)->*(memberFxn))();                                       \
         return 0;                                                                     \
     }},

// void OnSysCommand(UINT nID, LPARAM lParam)
#define ON_WM_SYSCOMMAND()                                                \
    {WM_SYSCOMMAND, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { \
         ZELKAR_MSG_TARGET(t)->OnSysCommand(static_cast<UINT>(w), l);     \
         return 0;                                                        \
     }},

// void OnPaint()
#define ON_WM_PAINT()                                            \
    {WM_PAINT, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
         ZELKAR_MSG_TARGET(t)->OnPaint();                        \
         return 0;                                               \
     }},

// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON()                                                       \
    {WM_QUERYDRAGICON, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {            \
         return reinterpret_cast<LRESULT>(ZELKAR_MSG_TARGET(t)->OnQueryDragIcon()); \
     }},

// BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct); pWnd is the sender's window.
#define ON_WM_COPYDATA()                                                                         \
    {WM_COPYDATA, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                          \
         CWnd sender(reinterpret_cast<HWND>(w));                                                 \
         return ZELKAR_MSG_TARGET(t)->OnCopyData(&sender, reinterpret_cast<COPYDATASTRUCT*>(l)); \
     }},
