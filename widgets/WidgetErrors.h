// SPDX-License-Identifier: GPL-3.0-or-later
// Exceptions raised by the drawing widgets. Each carries the reason text that
// callers (and logs) show; the class says which kind of misuse it was.
#pragma once

#include <stdexcept>
#include <string>

namespace ventaro {

// An index or position that names no colour stop.
class RangeException : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// Archiving through a coder that cannot do what the object needs.
class InvalidArchiveOperationException : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// An archive that cannot be decoded into a sound object (damaged, truncated,
// values out of range). No object is produced.
class InvalidUnarchiveOperationException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An argument no object can be built from (an unknown blending mode, a
// position that is not a number).
class InvalidArgumentException : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace ventaro
