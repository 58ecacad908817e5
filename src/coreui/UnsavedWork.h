#pragma once

namespace coreui
{

// A child window that may hold input not yet saved. Every way out of the
// program asks each such window in turn before it ends anything, so that a
// "否" to any of them keeps every window open.
class UnsavedWork
{
  public:
    virtual ~UnsavedWork() = default;

    // Something was changed since the window last read or saved it.
    virtual bool hasUnsavedWork() = 0;
    // True when nothing is unsaved or the operator agrees to drop it (the
    // window's own close question); the window itself stays open either way.
    virtual bool mayDropUnsavedWork() = 0;
};

} // namespace coreui
