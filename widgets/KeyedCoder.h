// SPDX-License-Identifier: GPL-3.0-or-later
// Coders for archiving widget objects.
//
// A coder carries an unkeyed sequence of single values (read back in the order
// written) and, when it supports keyed coding, integers stored under keys.
// KeyedArchiver/KeyedUnarchiver keep both in a property list:
//
//   <dict>
//     <key>$values</key>  <array> <real>...</real> ... </array>   (the sequence)
//     <key>NAME</key>     <integer>...</integer>                 (keyed values)
//   </dict>
//
// Decoding never trusts the data: a missing key, a value of the wrong type or a
// read past the end of the sequence raises InvalidUnarchiveOperationException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ventaro {

class Coder
{
public:
    virtual ~Coder();

    virtual bool allowsKeyedCoding() const = 0;

    // The unkeyed sequence.
    virtual void encodeFloat(float value) = 0;
    virtual float decodeFloat() = 0;

    // Keyed values; coders without keyed coding raise InvalidArchiveOperationException.
    virtual void encodeInt32(std::int32_t value, const std::string& key);
    virtual std::int32_t decodeInt32(const std::string& key);
    virtual bool containsValueForKey(const std::string& key) const;
};

// A coder with the sequence only (a plain stream of values).
class SequentialCoder final : public Coder
{
public:
    SequentialCoder() = default;
    explicit SequentialCoder(std::vector<float> values);

    bool allowsKeyedCoding() const override { return false; }
    void encodeFloat(float value) override;
    float decodeFloat() override;

    const std::vector<float>& values() const { return m_values; }

private:
    std::vector<float> m_values;
    std::size_t m_next = 0;
};

class KeyedArchiver final : public Coder
{
public:
    enum class Format { Xml, Binary };

    KeyedArchiver();
    ~KeyedArchiver() override;
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    bool allowsKeyedCoding() const override { return true; }
    void encodeFloat(float value) override;
    float decodeFloat() override; // raises: an archiver only writes
    void encodeInt32(std::int32_t value, const std::string& key) override;
    bool containsValueForKey(const std::string& key) const override;

    // The property list written so far, serialised.
    std::vector<char> encodedData(Format format = Format::Binary) const;

private:
    struct Plist;
    std::unique_ptr<Plist> m_plist;
};

class KeyedUnarchiver final : public Coder
{
public:
    // Parses XML or binary property-list data; raises
    // InvalidUnarchiveOperationException when it is not a dictionary archive.
    explicit KeyedUnarchiver(const std::vector<char>& data);
    ~KeyedUnarchiver() override;
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool allowsKeyedCoding() const override { return true; }
    void encodeFloat(float value) override; // raises: an unarchiver only reads
    float decodeFloat() override;
    std::int32_t decodeInt32(const std::string& key) override;
    bool containsValueForKey(const std::string& key) const override;

    // Values of the sequence not yet decoded.
    std::size_t remainingValues() const;

private:
    struct Plist;
    std::unique_ptr<Plist> m_plist;
    std::size_t m_next = 0;
};

} // namespace ventaro
