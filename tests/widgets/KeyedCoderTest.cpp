#include "KeyedCoder.h"
#include "WidgetErrors.h"

#include <gtest/gtest.h>

using ventaro::InvalidArchiveOperationException;
using ventaro::InvalidUnarchiveOperationException;
using ventaro::KeyedArchiver;
using ventaro::KeyedUnarchiver;

TEST(KeyedCoder, SequenceAndKeysSurviveBothFormats)
{
    for (auto format : {KeyedArchiver::Format::Xml, KeyedArchiver::Format::Binary}) {
        KeyedArchiver a;
        a.encodeFloat(0.25f);
        a.encodeFloat(-3.5f);
        a.encodeInt32(7, "seven");
        a.encodeInt32(-2, "minus two");
        a.encodeInt32(2147483647, "max");
        EXPECT_TRUE(a.containsValueForKey("seven"));

        KeyedUnarchiver u(a.encodedData(format));
        EXPECT_EQ(u.remainingValues(), 2u);
        EXPECT_EQ(u.decodeFloat(), 0.25f);
        EXPECT_EQ(u.decodeFloat(), -3.5f);
        EXPECT_THROW(u.decodeFloat(), InvalidUnarchiveOperationException) << "read past the end";
        EXPECT_EQ(u.decodeInt32("seven"), 7);
        EXPECT_EQ(u.decodeInt32("minus two"), -2);
        EXPECT_EQ(u.decodeInt32("max"), 2147483647);
        EXPECT_FALSE(u.containsValueForKey("absent"));
        EXPECT_THROW(u.decodeInt32("absent"), InvalidUnarchiveOperationException);
    }
}

TEST(KeyedCoder, RejectsWhatIsNotAKeyedArchive)
{
    const std::string array = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    EXPECT_THROW(KeyedUnarchiver(std::vector<char>(array.begin(), array.end())),
                 InvalidUnarchiveOperationException);

    // A value of the wrong type under a key, and a sequence holding a string.
    const std::string wrong = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                              "<key>$values</key><array><string>x</string></array>"
                              "<key>n</key><string>1</string>"
                              "<key>big</key><integer>4294967296</integer>"
                              "<key>frac</key><real>1.5</real></dict></plist>";
    KeyedUnarchiver u(std::vector<char>(wrong.begin(), wrong.end()));
    EXPECT_THROW(u.decodeInt32("n"), InvalidUnarchiveOperationException);
    EXPECT_THROW(u.decodeInt32("big"), InvalidUnarchiveOperationException);
    EXPECT_THROW(u.decodeInt32("frac"), InvalidUnarchiveOperationException);
    EXPECT_THROW(u.decodeFloat(), InvalidUnarchiveOperationException);

    ventaro::SequentialCoder plain;
    EXPECT_THROW(plain.encodeInt32(1, "k"), InvalidArchiveOperationException);
}
