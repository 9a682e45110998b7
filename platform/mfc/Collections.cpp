/*
 * Implements CStringArray's index-checked access and resizing over its vector; a bad index or
 * count raises the invalid-argument exception.
 */
#include "platform/mfc/Collections.h"

#include "platform/mfc/CException.h"

INT_PTR CStringArray::Add(const CString& newElement) {
    m_items.push_back(newElement);
    // The new entry is the last, so its index is the upper bound, size minus one.
    return GetUpperBound();
}

void CStringArray::CheckIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= GetSize()) {
        AfxThrowInvalidArgException();
    }
}

const CString& CStringArray::GetAt(INT_PTR nIndex) const {
    CheckIndex(nIndex);
    return m_items[static_cast<std::size_t>(nIndex)];
}

CString& CStringArray::ElementAt(INT_PTR nIndex) {
    CheckIndex(nIndex);
    return m_items[static_cast<std::size_t>(nIndex)];
}

void CStringArray::SetAt(INT_PTR nIndex, const CString& newElement) {
    ElementAt(nIndex) = newElement;
}

void CStringArray::InsertAt(INT_PTR nIndex, const CString& newElement, INT_PTR nCount) {
    if (nIndex < 0 || nCount < 0) {
        AfxThrowInvalidArgException();
    }
    // For example inserting at 5 into 3 entries first grows to 5 with empty strings, then inserts
    // at 5.
    if (nIndex > GetSize()) {
        SetSize(nIndex);  // inserting past the end grows the array first
    }
    m_items.insert(m_items.begin() + nIndex, static_cast<std::size_t>(nCount), newElement);
}

void CStringArray::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    // The removed range must lie wholly inside the array; a count of 0 removes nothing.
    if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize()) {
        AfxThrowInvalidArgException();
    }
    m_items.erase(m_items.begin() + nIndex, m_items.begin() + nIndex + nCount);
}

void CStringArray::SetSize(INT_PTR nNewSize) {
    if (nNewSize < 0) {
        AfxThrowInvalidArgException();
    }
    m_items.resize(static_cast<std::size_t>(nNewSize));
}
