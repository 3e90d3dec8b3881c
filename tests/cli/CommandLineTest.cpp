// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "backupfiles/BackupFiles.h"
#include "blogaddress/BlogAddress.h"

namespace qv::cli {
namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return when;
}

TEST(ProposedName, IsTheAddressAsTypedWithTheDateInTheWindowsFormat) {
    const std::tm when = At(2026, 12, 6, 7, 4, 39);
    EXPECT_EQ(backupfiles::ProposedName("myblog", false, when), "myblog.xml");
    EXPECT_EQ(backupfiles::ProposedName("myblog", true, when), "myblog 2026-12-06 07-04-39.xml");
    EXPECT_EQ(backupfiles::ProposedName("My.Blog.example", true, At(2027, 1, 2, 23, 0, 5)),
              "My.Blog.example 2027-01-02 23-00-05.xml");
}

TEST(BesideABackup, OnlyAFinalXmlOfAnyCaseMakesWayForTheFoldersSuffix) {
    for (const auto& [backup, media] : std::vector<std::pair<std::string, std::string>>{
             {"out/blog.xml", "out/blog.media"},
             {"out/Blog.XML", "out/Blog.media"},
             {"out/blog.example.com", "out/blog.example.com.media"},
             {"out/blog.xml.bak", "out/blog.xml.bak.media"},
             {"out/.xml", "out/.xml.media"}}) {
        EXPECT_EQ(backupfiles::MediaFolder(backup), media) << backup;
        EXPECT_EQ(backupfiles::SiteFolder(backup), media.substr(0, media.size() - 6) + ".html") << backup;
    }
}

TEST(BareBlogAddress, TakesAnAddressCopiedFromABrowserButNoPath) {
    for (const auto& [typed, bare] : std::vector<std::pair<std::string, std::string>>{
             {"myblog.example.com", "myblog.example.com"},
             {"https://myblog.example.com/", "myblog.example.com"},
             {"HTTP://127.0.0.1:8080", "127.0.0.1:8080"},
             {"myblog.example.com//", "myblog.example.com"},
             {" https://myblog.example.com/\n", "myblog.example.com"}}) {
        const Result<std::string> taken = BareBlogAddress(typed);
        ASSERT_TRUE(taken.ok()) << typed;
        EXPECT_EQ(*taken, bare) << typed;
    }
    for (const std::string typed :
         {"https://www.example.com/blog/myblog", "myblog.example.com/archive", "https://",
          "me@myblog.example.com", "myblog.example.com?x=1", "my blog"}) {
        const Status refused = BareBlogAddress(typed).status();
        EXPECT_TRUE(refused.Is(StatusKind::Usage)) << typed;
        EXPECT_NE(refused.text().find("without a path"), std::string::npos);
    }
}

TEST(ParseProxyUrl, TakesHostPortAndUserButNeverAPassword) {
    const struct {
        std::string url;
        std::string host;
        int port;
        std::string user;
    } good[] = {
        {"http://proxy.example:3128", "proxy.example", 3128, ""},
        {"HTTP://me@10.0.0.1:8080/", "10.0.0.1", 8080, "me"},
        {"proxy.example", "proxy.example", 80, ""},
        {"http://[::1]:3128", "[::1]", 3128, ""},
    };
    for (const auto& each : good) {
        SCOPED_TRACE(each.url);
        const Result<ProxySettings> parsed = ParseProxyUrl(each.url);
        ASSERT_TRUE(parsed.ok()) << parsed.status().text();
        const ProxySettings& proxy = *parsed;
        EXPECT_EQ(proxy.ProxyMode, ProxySettings::pmManual);
        EXPECT_EQ(proxy.Host, each.host);
        EXPECT_EQ(proxy.Port, each.port);
        EXPECT_EQ(proxy.User, each.user);
        EXPECT_EQ(proxy.Password, "");
    }
    for (const std::string url :
         {"http://me:secret@proxy:3128", "socks5://proxy:1080", "http://proxy:0", "http://proxy:99999",
          "http://proxy:", "http://proxy/path", "http://", "[::1"}) {
        const Status refused = ParseProxyUrl(url).status();
        EXPECT_TRUE(refused.Is(StatusKind::Usage)) << url;
        EXPECT_FALSE(refused.text().empty()) << url;
        EXPECT_EQ(refused.text().find("secret"), std::string::npos);
    }
}

}  // namespace
}  // namespace qv::cli
