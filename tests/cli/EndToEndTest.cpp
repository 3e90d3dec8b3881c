// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

#include "CliTestSupport.h"
#include "EngineDoubles.h"
#include "Http.h"
#include "Messages.h"
#include "Sundrykit.h"
#include "TempFolder.h"
#include "modTumblrInteraction.h"
#include "passwords/modPasswordCryptor.h"
#include "qtcore/QtSettingsStore.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::Blog;
using test::CliProcess;
using test::CliResult;
using test::Occurrences;
using test::ReadAll;
using test::RunCli;
using test::ScriptedResponse;
using test::Service;
using test::TempFolder;
using test::WriteAll;

const std::string kPrivateQuestion = "Private posts will not be included.";
const std::string kDownloadFailed = "Can't download blog's XML file.";

Blog BlogWith(int posts, long long newestId = 800000) {
    Blog blog;
    blog.posts = test::MakePosts(posts, newestId, 5);
    return blog;
}

std::string LineBreaks(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// The same backup run by the engine in this process, the way the window runs
// it; answers the credentials question with OK. Returns the closing summary.
std::string EngineBackup(const std::string& target, const std::string& previous = "") {
    test::ScopedMessages messages;
    messages->QueueAnswer(mrOK);
    test::WindowRun window;
    BackupOptions options;
    options.XMLFileName = target;
    options.XMLBaseFileName = previous;
    options.GroupAddress = Service().Address();
    const BackupResult result = RunBackup(options, window.context);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(messages->Shown().size(), 2u);
    return messages->Shown().empty() ? "" : messages->Shown().back().Text;
}

ScriptedResponse Unavailable(int status, const std::string& retryAfter = "") {
    ScriptedResponse response = ScriptedResponse::Status(status, "busy");
    if (!retryAfter.empty()) response.headers.push_back({"Retry-After", retryAfter});
    return response;
}

TEST(CliBackup, AFullRunWritesTheEnginesFileAndPrintsItsSummaryOnStandardOutput) {
    TempFolder folder;
    Service().SetBlog(BlogWith(120));
    const std::string summary = EngineBackup(folder.File("engine.xml"));
    Service().Http().ClearExchanges();

    const CliResult run = RunCli({Service().Address(), "-o", folder.File("cli.xml")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(folder.File("cli.xml")), ReadAll(folder.File("engine.xml")));
    EXPECT_EQ(Service().StartsRequested(), (std::vector<int>{0, 50, 100}));
    // The engine's summary, with the same counts and traffic as its own run,
    // then where the file went and how long it took.
    const std::string saved = "\n\nSaved as " + folder.File("cli.xml") + " in 0:0";
    EXPECT_TRUE(run.out.starts_with(LineBreaks(summary) + saved)) << run.out;
    EXPECT_EQ(Occurrences(run.out + run.err, "All done"), 1u);
    EXPECT_EQ(Occurrences(run.err, kPrivateQuestion), 1u) << run.err;
    // Not a terminal: plain progress lines, the first and the last of a short run.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(Occurrences(run.err, "/s"), 2u) << run.err;
    EXPECT_NE(run.err.find("\nPage 3 of 3 · 120 of 120 posts · "), std::string::npos) << run.err;
}

TEST(CliBackup, AnIncrementalRunIntoItsOwnFileAddsWhatTheEngineAdds) {
    TempFolder folder;
    Blog blog = BlogWith(120);
    Service().SetBlog(blog);
    EngineBackup(folder.File("base.xml"));
    std::filesystem::copy_file(folder.File("base.xml"), folder.File("engine.xml"));
    std::filesystem::copy_file(folder.File("base.xml"), folder.File("cli.xml"));
    for (long long id : {800003, 800002, 800001}) blog.posts.insert(blog.posts.begin(), test::MakePost(id));
    blog.title = "Renamed blog";
    Service().SetBlog(blog);
    EngineBackup(folder.File("engine.xml"), folder.File("engine.xml"));
    Service().Http().ClearExchanges();

    const CliResult run =
        RunCli({"-q", "-i", folder.File("cli.xml"), "--output", folder.File("cli.xml"), Service().Address()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(folder.File("cli.xml")), ReadAll(folder.File("engine.xml")));
    EXPECT_EQ(Service().StartsRequested(), std::vector<int>{0}) << "stops at the first known post";
    EXPECT_NE(run.out.find("123 posts in backup.\n3 posts were added.\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "") << "quiet: nothing on success but the summary";
}

TEST(CliBackup, IntoAFolderTheFileIsNamedAfterTheAddressWithOrWithoutTheDate) {
    TempFolder folder;
    Service().SetBlog(BlogWith(3));
    ASSERT_EQ(RunCli({"-q", Service().Address(), "-o", folder.Path().string()}).exitCode, 0);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{Service().Address() + ".xml"});

    const CliResult dated = RunCli({"-q", "-d", Service().Address(), "-o", folder.Path().string() + "/"});
    ASSERT_EQ(dated.exitCode, 0) << dated.err;
    const auto entries = folder.Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::regex pattern(
        "127\\.0\\.0\\.1:[0-9]+ 20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]-[0-5][0-9]-[0-5][0-9]\\.xml");
    EXPECT_TRUE(std::regex_match(entries[0], pattern)) << entries[0];
    EXPECT_EQ(ReadAll(folder.File(entries[0])), ReadAll(folder.File(entries[1])));
}

TEST(CliRetries, WhenTheyRunOutTheRunFailsAndTheEarlierFileStaysAsItWas) {
    TempFolder folder;
    const std::string file = folder.File("blog.xml");
    WriteAll(file, "earlier backup");
    Service().SetBlog(BlogWith(10));
    for (int i = 0; i < 3; ++i) Service().Http().Enqueue(Unavailable(503));

    const CliResult run = RunCli({Service().Address(), "-o", file, "--retries", "2", "--retry-delay", "0"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Service().StartsRequested(), (std::vector<int>{0, 0, 0}));
    // Each failure is said at once, with what follows.
    EXPECT_EQ(Occurrences(run.err, "The server answered HTTP 503 Service Unavailable."), 3u) << run.err;
    EXPECT_NE(run.err.find("Service Unavailable. Retrying now, 2 left.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(kDownloadFailed + "\n\nThe server answered HTTP 503 Service Unavailable.\nGiving up "
                                             "after 2 retries.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "") << "no summary";
    EXPECT_EQ(ReadAll(file), "earlier backup");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"blog.xml"});
}

TEST(CliRetries, AreCountedAgainForEachPage) {
    TempFolder folder;
    Service().SetBlog(BlogWith(70));
    Service().Http().Enqueue({Unavailable(503), Unavailable(500), ScriptedResponse::Ok(Service().Page(0, 50)),
                              Unavailable(502), Unavailable(503)});

    const CliResult run =
        RunCli({"-q", Service().Address(), "-o", folder.File("blog.xml"), "--retries=2", "--retry-delay=0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Service().StartsRequested(), (std::vector<int>{0, 0, 0, 50, 50, 50}));
    EXPECT_NE(run.out.find("70 posts in backup."), std::string::npos) << run.out;
}

TEST(CliRetries, AFailingDummyRequestIsRetriedThenLeftOutAndThePageAskedForAgain) {
    TempFolder folder;
    Service().SetBlog(BlogWith(10));
    Service().Http().Enqueue({ScriptedResponse::Status(408), Unavailable(500), Unavailable(500)});

    const CliResult run =
        RunCli({Service().Address(), "-o", folder.File("blog.xml"), "--retries", "1", "--retry-delay", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> methods;
    for (const auto& request : Service().ApiRequests()) methods.push_back(request.method);
    EXPECT_EQ(methods, (std::vector<std::string>{"POST", "GET", "GET", "POST"}));
    EXPECT_EQ(Occurrences(run.err, "(it's dummy request after HTTP 408 error)"), 2u) << run.err;
    EXPECT_NE(run.err.find("Going on without the dummy request after 1 retry."), std::string::npos)
        << run.err;
}

TEST(CliRetries, ARetryAfterIsWaitedInsteadOfTheRetryDelay) {
    TempFolder folder;
    Service().SetBlog(BlogWith(10));
    Service().Http().Enqueue(Unavailable(500, "1"));

    // With the ten-minute delay the run would outlast the bound of Finish.
    const CliResult run =
        RunCli({Service().Address(), "-o", folder.File("blog.xml"), "--retry-delay", "600"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Service().StartsRequested(), (std::vector<int>{0, 0}));
    EXPECT_NE(run.err.find("It asks to wait 1 seconds before trying again."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Retrying in 1 s as the service asked, 3 left."), std::string::npos) << run.err;
}

TEST(CliRetries, AThrottlingServicesLongRetryAfterIsCutToFifteenMinutesAndASignalEndsTheWait) {
    TempFolder folder;
    Service().SetBlog(BlogWith(10));
    Service().Http().Enqueue(Unavailable(429, "86400"));

    CliProcess process({Service().Address(), "-o", folder.File("blog.xml")});
    ASSERT_TRUE(process.WaitForError("asked too often (HTTP 429); waiting 15 min before asking again.", 60s));
    process.Signal(SIGTERM);
    const CliResult run = process.Finish();
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("Cancelled; the backup file was not written."), std::string::npos) << run.err;
    EXPECT_EQ(Service().StartsRequested(), std::vector<int>{0}) << "no retry after the signal";
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(CliCancel, SigintDuringASlowPageStopsTheRunAndLeavesTheEarlierFile) {
    TempFolder folder;
    const std::string file = folder.File("blog.xml");
    WriteAll(file, "earlier backup");
    Service().SetBlog(BlogWith(200));
    ScriptedResponse slow = ScriptedResponse::Ok(Service().Page(50, 50));
    slow.bodyChunkBytes = 500;
    slow.chunkDelayMs = 100;
    Service().Http().Enqueue({ScriptedResponse::Ok(Service().Page(0, 50)), slow});

    CliProcess process({Service().Address(), "-o", file});
    ASSERT_TRUE(Service().Http().WaitForExchanges(2, 60s));
    process.Signal(SIGINT);
    const CliResult run = process.Finish();
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Service().StartsRequested(), (std::vector<int>{0, 50}));
    EXPECT_EQ(ReadAll(file), "earlier backup");
    // The first page stays in the journal of the interrupted run.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"blog.xml", "blog.xml.partial"}));
    EXPECT_NE(run.err.find("the next run goes on from there"), std::string::npos) << run.err;
}

TEST(CliPasswords, FromTheEnvironmentTheyReachTheRequestAndNoOutputOrLog) {
    TempFolder folder;
    TempFolder dataHome;
    const std::string account = "acct-Secret-4711";
    const std::string blog = "blog-Secret-0815";
    Service().SetBlog(BlogWith(10));
    // A 408 makes the engine write to the log, so the log below has something in it.
    Service().Http().Enqueue(ScriptedResponse::Status(408));

    const CliResult run = RunCli({"-e", "me@example.com", Service().Address(), "-o", folder.File("blog.xml")},
                                 {{"QUILLVAULT_PASSWORD", account},
                                  {"QUILLVAULT_BLOG_PASSWORD", blog},
                                  {"XDG_DATA_HOME", dataHome.Path().string()}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto requests = Service().ApiRequests();
    ASSERT_GE(requests.size(), 2u);
    const auto& sent = requests.back();
    EXPECT_EQ(sent.FormFields()[0], (std::pair<std::string, std::string>{"email", "me@example.com"}));
    EXPECT_EQ(sent.FormFields()[1], (std::pair<std::string, std::string>{"password", account}));
    ASSERT_TRUE(sent.BasicAuth().has_value());
    EXPECT_EQ(sent.BasicAuth()->password, blog);
    EXPECT_EQ(run.err.find(kPrivateQuestion), std::string::npos) << "both credentials given";

    const std::string log = ReadAll(dataHome.File("Quarrytide/Quillvault/Quillvault.log"));
    EXPECT_NE(log.find("HTTP 408"), std::string::npos) << "the log was written";
    for (const std::string& secret : {account, blog}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos);
        EXPECT_EQ(run.err.find(secret), std::string::npos);
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
}

TEST(CliPasswords, FilesWinOverTheEnvironmentAndLoseOneTrailingLineBreak) {
    TempFolder folder;
    WriteAll(folder.File("account"), "from file\n");
    WriteAll(folder.File("blog"), "blog from file\r\n");
    Service().SetBlog(BlogWith(10));

    const CliResult run = RunCli(
        {"-q", "-e", "me@example.com", "--password-file", folder.File("account"), "--blog-password-file",
         folder.File("blog"), Service().Address(), "-o", folder.File("blog.xml")},
        {{"QUILLVAULT_PASSWORD", "from environment"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto requests = Service().ApiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].FormFields()[1].second, "from file");
    ASSERT_TRUE(requests[0].BasicAuth().has_value());
    EXPECT_EQ(requests[0].BasicAuth()->password, "blog from file");
}

TEST(CliUsage, WrongUsageEndsWithStatusTwoAndAOneLineHintWithoutEchoingAPassword) {
    TempFolder folder;
    const std::string out = folder.File("blog.xml");
    const std::string address = Service().Address();
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "BLOG_ADDRESS is required"},
        {{address}, "--output is required"},
        {{address, "-o", out, "--password", "hunter2"}, "passwords are not taken as arguments"},
        {{address, "-o", out, "--blog-password=hunter2"}, "passwords are not taken as arguments"},
        {{"-p", "hunter2", address, "-o", out}, "passwords are not taken as arguments"},
        {{address, "hunter2", "-o", out}, "only one blog address is taken"},
        {{address, "-o", out, "--pasword=hunter2"}, "unknown option --pasword"},
        {{address, "-o", out, "--proxy", "http://me:hunter2@proxy:3128"}, "a proxy password is not taken"},
        {{address, "-o", out, "--proxy", "proxy:1", "--no-proxy"}, "excludes"},
        {{address, "-o", out, "--retries", "many"}, "--retries"},
        {{address, "-o", out, "-d"}, "--add-date-time names the file in a folder"},
        {{address, "-o", folder.File("missing") + "/"}, "there is no folder"},
        {{address, "-o", out, "--password-file", folder.File("missing")}, "can't read the password file"},
        {{address, "-o", out, "--password-file", folder.Path().string()}, "can't read the password file"},
        {{"", "-o", out}, "the blog address is empty"},
    };
    for (const auto& each : cases) {
        const CliResult run = RunCli(each.args);
        SCOPED_TRACE(run.err);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Occurrences(run.err, "\n"), 1u);
        EXPECT_NE(run.err.find(each.says), std::string::npos);
        EXPECT_TRUE(run.err.ends_with("Try 'quillvault-cli --help'.\n"));
        EXPECT_EQ(run.err.find("hunter2"), std::string::npos);
    }
    EXPECT_TRUE(Service().ApiRequests().empty());
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(CliUsage, HelpAndVersionGoToStandardOutput) {
    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quillvault-cli " QV_VERSION "\n");
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--output", "--incremental", "--password-file", "--retry-delay", "--no-proxy"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
}

TEST(CliUsage, HelpOfAnUnknownCommandIsWrongUsageThatNamesTheCommands) {
    const CliResult run = RunCli({"help", "bogus"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << run.err;
    for (const char* named : {"'bogus'", "media", "html", "help"})
        EXPECT_NE(run.err.find(named), std::string::npos) << named << " in " << run.err;
}

// The window's proxy setup, stored the way the window stores it, in a
// settings folder of the test's own.
class StoredProxy {
public:
    explicit StoredProxy(int port) {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        const std::string kept = previous ? previous : "";
        setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
        UseQtSettingsStore(App());
        App().ScramblePassword = Scramble;
        ProxySettings proxy;
        proxy.ProxyMode = ProxySettings::pmManual;
        proxy.Host = "127.0.0.1";
        proxy.Port = port;
        proxy.User = "me";
        proxy.Password = "pr0xy pass";
        EXPECT_TRUE(proxy.Save("HTTP Proxy", App(), true));
        App().MakeSettingsStore = nullptr;
        App().ScramblePassword = nullptr;
        if (previous)
            setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string Home() const { return home_.Path().string(); }

private:
    TempFolder home_;
};

TEST(CliProxy, TheWindowsStoredProxyIsUsedUnlessTheCommandLineSaysOtherwise) {
    TempFolder folder;
    Service().SetBlog(BlogWith(10));
    test::LoopbackServer proxy(Service().Handler());
    const StoredProxy stored(proxy.Port());
    const std::map<std::string, std::string> environment{{"XDG_CONFIG_HOME", stored.Home()}};
    const std::vector<std::string> run{"-q", Service().Address(), "-o", folder.File("blog.xml")};

    ASSERT_EQ(RunCli(run, environment).exitCode, 0);
    ASSERT_EQ(proxy.ExchangeCount(), 1u);
    EXPECT_EQ(proxy.Exchanges()[0].target, "http://" + Service().Address() + "/api/read");
    // "me:pr0xy pass": the stored password was read back from its scrambled form.
    EXPECT_EQ(proxy.Exchanges()[0].Header("Proxy-Authorization"), "Basic bWU6cHIweHkgcGFzcw==");
    EXPECT_TRUE(Service().ApiRequests().empty());

    auto direct = run;
    direct.push_back("--no-proxy");
    ASSERT_EQ(RunCli(direct, environment).exitCode, 0);
    EXPECT_EQ(proxy.ExchangeCount(), 1u);
    EXPECT_EQ(Service().ApiRequests().size(), 1u);

    test::LoopbackServer other(Service().Handler());
    auto chosen = run;
    chosen.insert(chosen.end(), {"--proxy", "http://you@127.0.0.1:" + std::to_string(other.Port()) + "/"});
    auto withPassword = environment;
    withPassword["QUILLVAULT_PROXY_PASSWORD"] = "from env";
    const auto result = RunCli(chosen, withPassword);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err.find("from env"), std::string::npos);
    ASSERT_EQ(other.ExchangeCount(), 1u);
    EXPECT_EQ(other.Exchanges()[0].Header("Proxy-Authorization"), "Basic eW91OmZyb20gZW52");
    EXPECT_EQ(proxy.ExchangeCount(), 1u);
}

}  // namespace
}  // namespace qv
