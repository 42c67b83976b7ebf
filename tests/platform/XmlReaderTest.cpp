#include <gtest/gtest.h>

#include <string>

#include "platform/XmlReader.h"

// Found by fuzzing the settings reader: bytes that do not follow the declared encoding were
// refused, but libxml2 reported them on stderr, outside the parse. Every error belongs to
// the parse: it refuses the document, and nothing is printed.
TEST(XmlReader, EncodingErrorsRefuseTheDocumentQuietly)
{
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><CONFIG a=\"\xFF\xFF\xFF\xFF\"/>",
        "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><CONFIG a=\"\x1B$B\xFF\xFF\"/>",
        "<?xml version=\"1.0\" encoding=\"nix\"?><CONFIG/>",
    };
    for (const std::string& data : cases) {
        std::string detail;
        testing::internal::CaptureStderr();
        XmlDocument doc = ParseXml(data, detail);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(doc, nullptr) << data;
        EXPECT_FALSE(detail.empty()) << data;
        EXPECT_EQ(printed, "") << data;
    }
    // A declared encoding that the bytes follow is read.
    std::string detail;
    XmlDocument doc = ParseXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><CONFIG a=\"caf\xE9\"/>", detail);
    ASSERT_NE(doc, nullptr) << detail;
    EXPECT_EQ(XmlAttributeValue(XmlAttribute(xmlDocGetRootElement(doc.get()), "a")), "caf\xC3\xA9");
}
