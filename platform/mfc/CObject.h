// The root of the class library's classes: a virtual destructor, so objects can be deleted
// through a base pointer.
#pragma once

class CObject {
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
