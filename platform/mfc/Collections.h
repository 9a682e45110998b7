// The class library's string array and string-keyed maps.
#pragma once

#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/windef.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CString.h"

// An ordered, growable list of strings. An index outside the list raises
// CInvalidArgException*.
class CStringArray : public CObject {
public:
    CStringArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_items.empty() ? TRUE : FALSE; }

    // Appends and returns the new entry's index.
    INT_PTR Add(const CString& newElement);
    const CString& GetAt(INT_PTR nIndex) const;
    CString& ElementAt(INT_PTR nIndex);
    void SetAt(INT_PTR nIndex, const CString& newElement);
    const CString& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    CString& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    void InsertAt(INT_PTR nIndex, const CString& newElement, INT_PTR nCount = 1);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);
    void RemoveAll() { m_items.clear(); }
    // Grows with empty strings or cuts to `nNewSize` entries.
    void SetSize(INT_PTR nNewSize);

private:
    void CheckIndex(INT_PTR nIndex) const;
    std::vector<CString> m_items;
};

namespace zelkar::platform {

struct CStringHash {
    std::size_t operator()(const CString& key) const { return std::hash<std::string>()(key.Str()); }
};

// A map from strings to `Value` whose entries are allocated `blockSize` at a time from a pool
// of its own, as the class library's maps allocate theirs in blocks.
template <typename Value>
class StringKeyedMap {
public:
    explicit StringKeyedMap(INT_PTR blockSize)
        : m_blockSize(blockSize > 0 ? blockSize : 10),
          m_pool(std::pmr::pool_options{static_cast<std::size_t>(m_blockSize), 0}),
          m_entries(&m_pool) {}

    INT_PTR BlockSize() const { return m_blockSize; }
    INT_PTR Count() const { return static_cast<INT_PTR>(m_entries.size()); }
    bool Lookup(const CString& key, Value& value) const {
        const auto found = m_entries.find(key);
        if (found == m_entries.end()) {
            return false;
        }
        value = found->second;
        return true;
    }
    Value& At(const CString& key) { return m_entries[key]; }
    bool Remove(const CString& key) { return m_entries.erase(key) > 0; }
    void Clear() { m_entries.clear(); }

private:
    INT_PTR m_blockSize;
    std::pmr::unsynchronized_pool_resource m_pool;
    std::pmr::unordered_map<CString, Value, CStringHash> m_entries;
};

}  // namespace zelkar::platform

// A map from strings to strings; keys compare byte for byte.
class CMapStringToString : public CObject {
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : m_map(nBlockSize) {}

    INT_PTR GetCount() const { return m_map.Count(); }
    INT_PTR GetSize() const { return m_map.Count(); }
    BOOL IsEmpty() const { return m_map.Count() == 0 ? TRUE : FALSE; }
    // How many entries are allocated at a time.
    INT_PTR GetBlockSize() const { return m_map.BlockSize(); }
    BOOL Lookup(LPCSTR key, CString& rValue) const {
        return m_map.Lookup(key, rValue) ? TRUE : FALSE;
    }
    void SetAt(LPCSTR key, LPCSTR newValue) { m_map.At(key) = newValue; }
    CString& operator[](LPCSTR key) { return m_map.At(key); }
    BOOL RemoveKey(LPCSTR key) { return m_map.Remove(key) ? TRUE : FALSE; }
    void RemoveAll() { m_map.Clear(); }

private:
    zelkar::platform::StringKeyedMap<CString> m_map;
};

// A map from strings to untyped pointers; the map never owns what they point at.
class CMapStringToPtr : public CObject {
public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : m_map(nBlockSize) {}

    INT_PTR GetCount() const { return m_map.Count(); }
    INT_PTR GetSize() const { return m_map.Count(); }
    BOOL IsEmpty() const { return m_map.Count() == 0 ? TRUE : FALSE; }
    INT_PTR GetBlockSize() const { return m_map.BlockSize(); }
    BOOL Lookup(LPCSTR key, void*& rValue) const {
        return m_map.Lookup(key, rValue) ? TRUE : FALSE;
    }
    void SetAt(LPCSTR key, void* newValue) { m_map.At(key) = newValue; }
    void*& operator[](LPCSTR key) { return m_map.At(key); }
    BOOL RemoveKey(LPCSTR key) { return m_map.Remove(key) ? TRUE : FALSE; }
    void RemoveAll() { m_map.Clear(); }

private:
    zelkar::platform::StringKeyedMap<void*> m_map;
};
