#include "product/fetch/address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using fetch::AddressesToTry;
using fetch::ForLog;
using fetch::InFolder;
using fetch::IsOfficial;
using fetch::IsUnderDomain;
using fetch::MayRedirect;
using fetch::PartsOf;
using fetch::WithoutRelease;
using testing::ElementsAre;

TEST(PartsOf, GivesSchemeAndHostInLowerCase) {
    const auto parts = PartsOf("HTTPS://User:pw@Mirror.Example.NET:8443/corvane/");
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "mirror.example.net");
}

TEST(PartsOf, RefusesEverythingButWebAddresses) {
    for (const char* address :
         {"", "mirror.example.net", "ftp://mirror.example.net/", "file:///etc/passwd", "http://",
          "://x", "-o x", "http://a b/", "http://x:99999/", "http://[::1/"}) {
        EXPECT_FALSE(PartsOf(address).has_value()) << address;
    }
}

TEST(IsUnderDomain, LooksAtWholeNames) {
    EXPECT_TRUE(IsUnderDomain("clamav.net", "clamav.net"));
    EXPECT_TRUE(IsUnderDomain("database.clamav.net", "clamav.net"));
    EXPECT_TRUE(IsUnderDomain("database.clamav.net.", "clamav.net"));
    EXPECT_FALSE(IsUnderDomain("notclamav.net", "clamav.net"));
    EXPECT_FALSE(IsUnderDomain("clamav.net.example.org", "clamav.net"));
    EXPECT_FALSE(IsUnderDomain("net", "clamav.net"));
    EXPECT_FALSE(IsUnderDomain("", "clamav.net"));
}

TEST(IsOfficial, GoesByTheHostThatIsAsked) {
    for (const char* address :
         {"https://clamav.net", "http://database.clamav.net/update/0512",
          "HTTPS://me:pw@Database.ClamAV.net:443/", "https://database.clamav.net./"}) {
        EXPECT_TRUE(IsOfficial(address)) << address;
    }
    for (const char* address :
         {"https://mirror.example/clamav.net", "https://clamav.net@mirror.example/",
          "https://notclamav.net", "https://clamav.net.example", "database.clamav.net", ""}) {
        EXPECT_FALSE(IsOfficial(address)) << address;
    }
    EXPECT_TRUE(IsOfficial("http://mirror.example", "example"));
    EXPECT_FALSE(IsOfficial("https://clamav.net", "example"));
}

TEST(MayRedirect, ToOtherHostsOnlyByHttpsAndNeverBackToHttp) {
    EXPECT_TRUE(MayRedirect("http://a/x", "http://a/y"));
    EXPECT_TRUE(MayRedirect("http://a/x", "http://A:8080/y"));
    EXPECT_TRUE(MayRedirect("http://a/x", "https://b/y"));
    EXPECT_TRUE(MayRedirect("https://a/x", "https://b/y"));
    EXPECT_FALSE(MayRedirect("http://a/x", "http://b/y"));
    EXPECT_FALSE(MayRedirect("https://a/x", "http://a/x"));
    EXPECT_FALSE(MayRedirect("http://a/x", "file:///etc/passwd"));
    EXPECT_FALSE(MayRedirect("http://a/x", "ftp://a/x"));
}

TEST(InFolder, PutsOneSlashBetween) {
    EXPECT_EQ(InFolder("http://a", "index.json"), "http://a/index.json");
    EXPECT_EQ(InFolder("http://a/b//", "index.json"), "http://a/b/index.json");
}

TEST(WithoutRelease, DropsTheFolderOfARelease) {
    EXPECT_EQ(WithoutRelease("http://a/b/update/0512"), "http://a/b");
    EXPECT_EQ(WithoutRelease("http://a/update/9999/"), "http://a");
    EXPECT_EQ(WithoutRelease("http://a/update/202611"), "http://a") << "numbers are not cut";
    EXPECT_EQ(WithoutRelease("http://a/update/3276732767"), "http://a");
    for (const char* address :
         {"http://a/update/051", "http://a/update/32767327670", "http://a/0512",
          "http://a/update/051x", "http://a/updates/0512", "0512", ""}) {
        EXPECT_FALSE(WithoutRelease(address).has_value()) << address;
    }
}

TEST(AddressesToTry, AnAdministratorsAreTriedWithoutTheirReleaseToo) {
    const std::vector<std::string> addresses{"http://a/update/0512", "http://b"};
    EXPECT_THAT(AddressesToTry(addresses, true, "official"),
                ElementsAre("http://a/update/0512", "http://a", "http://b"));
    EXPECT_THAT(AddressesToTry(addresses, false, "official"),
                ElementsAre("http://a/update/0512", "http://b"));
}

TEST(AddressesToTry, OnOfficialHostsTheOneWithoutAReleaseComesFirst) {
    const std::vector<std::string> addresses{"http://b/update/0512",
                                             "https://db.official/update/0512"};
    EXPECT_THAT(AddressesToTry(addresses, true, "official"),
                ElementsAre("http://b/update/0512", "http://b", "https://db.official",
                            "https://db.official/update/0512"));
    EXPECT_THAT(AddressesToTry({addresses[1]}, false, "official"), ElementsAre(addresses[1]));
}

TEST(ForLog, LeavesOutUserAndPassword) {
    EXPECT_EQ(ForLog("https://user:secret@a.example/b"), "https://a.example/b");
    EXPECT_EQ(ForLog("https://user:se@cret@a.example/b@c"), "https://a.example/b@c");
    EXPECT_EQ(ForLog("user:secret@a"), "a");
    EXPECT_EQ(ForLog("http://a.example/b@c"), "http://a.example/b@c");
}

}  // namespace
