// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Http.h"

namespace qv {
namespace {

struct Parsed {
    std::string protocol, host;
    int port = 0;
    std::string path;
    bool operator==(const Parsed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    return out << p.protocol << " | " << p.host << " | " << p.port << " | " << p.path;
}

TEST(ParseUrl, SplitsHttpAndHttpsAddressesWithDefaultPorts) {
    const std::vector<std::pair<std::string, Parsed>> cases = {
        {"http://blog.example.com/api/read", {"http", "blog.example.com", 80, "/api/read"}},
        {"https://blog.example.com", {"https", "blog.example.com", 443, "/"}},
        {"HTTP://127.0.0.1:40123/v2/read?start=0&num=50#top",
         {"http", "127.0.0.1", 40123, "/v2/read?start=0&num=50"}},
        {"https://[::1]:8443/p%20q", {"https", "[::1]", 8443, "/p%20q"}},
        {"http://user:secret@host.example/x", {"http", "host.example", 80, "/x"}},
    };
    for (const auto& [url, expected] : cases) {
        Parsed got;
        EXPECT_TRUE(HttpRequest::ParseUrl(url, got.protocol, got.host, got.port, got.path)) << url;
        EXPECT_EQ(got, expected) << url;
    }
}

TEST(ParseUrl, RefusesRelativeOtherSchemesAndGarbageLeavingOutputsAlone) {
    for (const std::string url :
         {"/api/read", "blog.example.com/api/read", "ftp://example.com/", "mailto:a@b.example", "http://",
          "http:///api/read", "http:/blog.example.com/", "", " http://a.example/", "http://a.example:99999/",
          "http://a.example:0/", "http://bad host/"}) {
        Parsed got{"p", "h", 7, "/keep"};
        EXPECT_FALSE(HttpRequest::ParseUrl(url, got.protocol, got.host, got.port, got.path)) << url;
        EXPECT_EQ(got, (Parsed{"p", "h", 7, "/keep"})) << url;
    }
}

}  // namespace
}  // namespace qv
