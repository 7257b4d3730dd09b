// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds on the property lists we are willing to parse, checked on the raw bytes
// before any parser sees them.
//
// Our property lists are small and flat: the settings file and a gradient archive
// are a few kilobytes, nested two or three levels; the shipped machine list is
// under 20 kB. A file far beyond that is damaged or hostile, and parsing it
// anyway costs dearly: the parsers and the conversions on top of them recurse once
// per nesting level (100,000 nested arrays overflow the stack), a binary property
// list can reference one object from many places (a few hundred bytes then expand
// to millions of values), and the XML we write back indents every level.
//
// The checks are plain C++ so that every reader of property lists shares them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ventaro {

// The largest property list read, in bytes.
inline constexpr std::size_t kMaxPropertyListSize = 1024 * 1024;

// The deepest nesting of arrays and dictionaries inside one another (the root
// container is level 1).
inline constexpr int kMaxPropertyListDepth = 64;

// The most values (containers, keys and leaves alike) the parsed tree may hold; in
// a binary property list, an object referenced twice counts twice, as the parser
// copies it.
inline constexpr std::size_t kMaxPropertyListValues = 100'000;

// True when `bytes` stay within the limits above. Otherwise false with `*why` set
// to a reason fit for a log line. Binary property lists are walked through their
// object table, so reference cycles are refused here too (they nest without end),
// and so are strings holding a NUL character (the parser aborts the process on
// reading one). XML is scanned for its tags without being parsed, and refused when
// it holds a NUL character (no XML may). Bytes that are
// neither are refused, since no scan vouches for them; bytes that pass may still be
// malformed: telling that is the parser's job.
bool withinPropertyListLimits(std::string_view bytes, std::string* why = nullptr);

} // namespace ventaro
