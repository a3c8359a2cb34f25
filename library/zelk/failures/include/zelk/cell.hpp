#pragma once
/// A single-threaded cell that tracks access at run time: any number of readers
/// or one writer at a time. A conflicting access panics.

#include "zelk/source_location.hpp"
#include <cstdint>
#include <utility>

#include "zelk/panic.hpp"

namespace zelk {

template <class T>
class TrackedCell {
public:
    class ReadAccess {
    public:
        ReadAccess(const ReadAccess&) = delete;
        ReadAccess& operator=(const ReadAccess&) = delete;
        ~ReadAccess() { --cell_->readers_; }
        const T& operator*() const { return cell_->value_; }
        const T* operator->() const { return &cell_->value_; }

    private:
        friend class TrackedCell;
        explicit ReadAccess(const TrackedCell* cell) : cell_(cell) { ++cell_->readers_; }
        const TrackedCell* cell_;
    };

    class WriteAccess {
    public:
        WriteAccess(const WriteAccess&) = delete;
        WriteAccess& operator=(const WriteAccess&) = delete;
        ~WriteAccess() { cell_->writing_ = false; }
        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

    private:
        friend class TrackedCell;
        explicit WriteAccess(const TrackedCell* cell) : cell_(cell) { cell_->writing_ = true; }
        const TrackedCell* cell_;
    };

    TrackedCell() = default;
    explicit TrackedCell(T value) : value_(std::move(value)) {}
    TrackedCell(const TrackedCell&) = delete;
    TrackedCell& operator=(const TrackedCell&) = delete;

    /// Read access; panics while write access is held.
    ReadAccess read(zelk::SourceLocation location = zelk::SourceLocation::current()) const {
        if (writing_) {
            panic_static("cell is already being written: cannot take read access", location);
        }
        return ReadAccess(this);
    }

    /// Write access through a shared reference; panics while any access is held.
    WriteAccess write(zelk::SourceLocation location = zelk::SourceLocation::current()) const {
        if (writing_) {
            panic_static("cell is already being written: cannot take write access", location);
        }
        if (readers_ != 0) {
            panic_static("cell is being read: cannot take write access", location);
        }
        return WriteAccess(this);
    }

    bool is_reading() const { return readers_ != 0; }
    bool is_writing() const { return writing_; }

private:
    mutable T value_{};
    mutable std::uint32_t readers_ = 0;
    mutable bool writing_ = false;
};

} // namespace zelk
