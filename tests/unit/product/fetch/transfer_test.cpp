#include <filesystem>

#include "tests/unit/product/fetch/fetch_fixture.h"

namespace {

using testing::HasSubstr;

TEST_F(FetchTest, ACutDownloadIsGoneOnWith) {
    m_server.Script(
        {{PathOf(1), R"([{"do": "cut", "after": 1000}, {"do": "cut", "after": 500}])"}});
    EXPECT_EQ(Fetch().result, kUpdaterUpdated);
    EXPECT_EQ(ReadFile(InCandidate("own.hdb")), std::string(3000, 'o'));
    const auto requests = m_server.Requests();
    ASSERT_EQ(m_server.CountOf(PathOf(1)), 3U);
    EXPECT_THAT(requests[requests.size() - 2], HasSubstr("Range: bytes=1000-"));
    EXPECT_THAT(requests[requests.size() - 1], HasSubstr("Range: bytes=1500-"));
}

TEST_F(FetchTest, AFileIsTriedThreeTimesAndThePartStaysForTheNextRun) {
    m_server.Script({{PathOf(1), R"({"do": "cut", "after": 900})"}});
    // Each of three rounds, in case the mirror is changing, tries three times and gets on.
    m_contents.files[1].second = std::string(9000, 'o');
    Publish();
    m_server.Script({{PathOf(1), R"({"do": "cut", "after": 900})"}});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf(PathOf(1)), 9U);
    EXPECT_TRUE(m_listener.HasLogged("own.hdb: "));
    m_server.Script({});
    m_server.ForgetRequests();
    EXPECT_EQ(Fetch().result, kUpdaterUpdated);
    EXPECT_THAT(m_server.Requests().back(), HasSubstr("Range: bytes=8100-"));
    EXPECT_EQ(m_server.CountOf(PathOf(0)), 0U);  // whole since the first run
    EXPECT_EQ(ReadFile(InCandidate("own.hdb")), std::string(9000, 'o'));
}

class ResumedTest : public FetchTest {
protected:
    void LeavePart(const std::string& bytes) {
        std::filesystem::create_directory(m_folder / "download/parts");
        WriteFile(m_folder / ("download/parts/" + Sha256Text(m_contents.files[1].second)), bytes);
    }
    void ExpectWhole() {
        EXPECT_EQ(Fetch().result, kUpdaterUpdated);
        EXPECT_EQ(ReadFile(InCandidate("own.hdb")), std::string(3000, 'o'));
        EXPECT_FALSE(m_listener.HasStatus("2004"));
    }
};

TEST_F(ResumedTest, APartIsGoneOnWith) {
    LeavePart(std::string(2000, 'o'));
    ExpectWhole();
    EXPECT_THAT(m_server.Requests().back(), HasSubstr("Range: bytes=2000-"));
}

TEST_F(ResumedTest, APartThatIsWholeIsNotLoadedAgain) {
    LeavePart(std::string(3000, 'o'));
    ExpectWhole();
    EXPECT_EQ(m_server.CountOf(PathOf(1)), 0U);
}

TEST_F(ResumedTest, APartOfOtherBytesIsThrownAway) {
    LeavePart(std::string(2000, 'x'));
    ExpectWhole();
    EXPECT_EQ(m_server.CountOf(PathOf(1)), 2U);
}

TEST_F(ResumedTest, AWholePartOfOtherBytesIsThrownAway) {
    LeavePart(std::string(3000, 'x'));
    ExpectWhole();
}

TEST_F(ResumedTest, APartThatIsTooLongIsThrownAway) {
    LeavePart(std::string(3001, 'o'));
    ExpectWhole();
}

TEST_F(ResumedTest, AServerThatKnowsNoRangesSendsAll) {
    LeavePart(std::string(2000, 'o'));
    m_server.Script({{PathOf(1), R"({"do": "norange"})"}});
    ExpectWhole();
}

TEST_F(ResumedTest, AnAnswerOfAnotherRangeIsNotUsed) {
    LeavePart(std::string(2000, 'o'));
    m_server.Script({{PathOf(1), R"([{"do": "wrongrange"}])"}});
    ExpectWhole();
    EXPECT_EQ(m_server.CountOf(PathOf(1)), 2U);
}

TEST_F(ResumedTest, AServerThatRefusesTheRangeIsAskedForAll) {
    LeavePart(std::string(2000, 'o'));
    m_server.Script({{PathOf(1), R"([{"do": "status", "status": 416}])"}});
    ExpectWhole();
}

TEST_F(ResumedTest, PartsThatNoIndexNamesGo) {
    LeavePart(std::string(2000, 'o'));
    const std::string stale = m_folder / ("download/parts/" + std::string(64, '0'));
    WriteFile(stale, "left over");
    ExpectWhole();
    EXPECT_FALSE(Exists(stale));
    const std::filesystem::directory_iterator parts(m_folder / "download/parts");
    EXPECT_EQ(std::distance(begin(parts), end(parts)), 2) << "those of the index";
}

TEST_F(ResumedTest, APartIsNotWrittenThroughALink) {
    std::filesystem::create_directory(m_folder / "download/parts");
    WriteFile(m_folder / "victim", "mine");
    std::filesystem::create_symlink(
        m_folder / "victim",
        m_folder / ("download/parts/" + Sha256Text(m_contents.files[1].second)));
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(ReadFile(m_folder / "victim"), "mine");
}

TEST_F(FetchTest, AServerInTroubleIsTriedThreeTimes) {
    m_server.Script({{"/index.json", R"([{"do": "status", "status": 500},
                                         {"do": "status", "status": 503}])"}});
    EXPECT_EQ(Fetch().result, kUpdaterUpdated);
    EXPECT_EQ(m_server.CountOf("/index.json"), 3U);
    m_server.Script({{"/index.json", R"({"do": "status", "status": 500})"}});
    m_server.ForgetRequests();
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf("/index.json"), 3U);
    EXPECT_TRUE(m_listener.HasLogged("the server answered with status 500"));
}

TEST_F(FetchTest, ThePausesBetweenTriesGrow) {
    constexpr std::chrono::milliseconds kFirst(200);
    m_request.limits.firstPause = kFirst;
    m_server.Script({{"/index.json", R"({"do": "status", "status": 500})"}});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 4 * kFirst) << "one of 200, one of 600";
}

TEST_F(FetchTest, WhatAServerForbidsIsNotAskedAgain) {
    for (const char* status : {"403", "404", "410"}) {
        m_server.ForgetRequests();
        m_server.Script(
            {{"/index.json", std::string(R"({"do": "status", "status": )") + status + "}"}});
        EXPECT_EQ(Fetch().result, kUpdaterFailed);
        EXPECT_EQ(m_server.CountOf("/index.json"), 1U);
        EXPECT_TRUE(m_listener.HasLogged(std::string("the server answered with status ") + status));
    }
}

TEST_F(FetchTest, AServerThatHasTooMuchIsLeftAloneUntilItSays) {
    m_server.Script({{"/index.json", R"({"do": "status", "status": 429,
                                         "headers": {"Retry-After": "2"}})"}});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf("/index.json"), 1U);
    EXPECT_TRUE(m_listener.HasLogged("the server answered with status 429, try again at 20"));
    // By another run too, until the moment has come.
    m_server.Script({});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf("/index.json"), 1U);
    EXPECT_TRUE(m_listener.HasLogged("is not asked before 20"));
    EXPECT_TRUE(WaitUntil([this] { return Fetch().result == kUpdaterUpdated; }));
}

TEST_F(FetchTest, WithoutAWordOfHowLongItIsLeftAloneForAQuarterOfAnHour) {
    m_server.Script({{"/index.json", R"({"do": "status", "status": 429})"}});
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    const std::string state = ReadFile(m_folder / "download/state.json");
    const std::size_t at = state.find("\"notBefore\": 1");
    ASSERT_NE(at, std::string::npos) << state;
    const std::time_t until = std::stol(state.substr(at + 13));
    EXPECT_GE(until, before + 900);
    EXPECT_LE(until, before + 910);
}

TEST_F(FetchTest, AMomentMoreThanADayAwayIsOfAWrongClockAndNotWaitedFor) {
    const auto leaveAlone = [this](std::time_t until) {
        WriteFile(m_folder / "download/state.json", R"({"mirrors": {")" + m_server.Address() +
                                                        R"(": {"notBefore": )" +
                                                        std::to_string(until) + "}}}");
    };
    const std::time_t day = 86'400;
    leaveAlone(std::time(nullptr) + day - 10);
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_TRUE(m_listener.HasLogged("is not asked before 20"));
    leaveAlone(std::time(nullptr) + day + 100);
    EXPECT_EQ(Fetch().result, kUpdaterUpdated);
}

TEST_F(FetchTest, RedirectsToTheSameHostAreFollowed) {
    m_server.Script({{"/old/index.json", R"({"do": "redirect", "to": "/index.json"})"},
                     {"/old/index.json.minisig",
                      R"({"do": "redirect", "status": 308, "to": "/index.json.minisig"})"},
                     {"/old" + PathOf(0), R"({"do": "redirect", "to": ")" + PathOf(0) + "\"}"},
                     {"/old" + PathOf(1), R"({"do": "redirect", "to": ")" + PathOf(1) + "\"}"}});
    EXPECT_EQ(FetchFrom({m_server.Address() + "/old"}).result, kUpdaterUpdated);
}

TEST_F(FetchTest, RedirectsToAnotherHostByHttpAreNot) {
    m_server.Script(
        {{"/old/index.json", R"({"do": "redirect", "to": ")" +
                                 m_server.Address("http", "localhost") + "/index.json\"}"}});
    EXPECT_EQ(FetchFrom({m_server.Address() + "/old"}).result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf("/index.json"), 0U);
    EXPECT_TRUE(m_listener.HasLogged("the server redirects to a place that is not allowed: " +
                                     m_server.Address("http", "localhost")));
}

TEST_F(FetchTest, RedirectsToFilesOfThisMachineAreNot) {
    WriteFile(m_folder / "index.json", "local");
    m_server.Script({{"/index.json",
                      R"({"do": "redirect", "to": "file://)" + m_folder.Path() + "index.json\"}"}});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_TRUE(m_listener.HasLogged("a place that is not allowed"));
}

TEST_F(FetchTest, RedirectsInACircleEnd) {
    m_server.Script({{"/index.json", R"({"do": "redirect", "to": "/index.json"})"}});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf("/index.json"), 6U);
    EXPECT_TRUE(m_listener.HasLogged("the server redirects on and on"));
}

TEST_F(FetchTest, AServerThatIsTooSlowIsGivenUp) {
    m_request.limits.slow = std::chrono::seconds(1);
    m_request.limits.whole = std::chrono::seconds(5);
    m_server.Script({{"/index.json", R"({"do": "slow", "piece": 1, "pause": 0.1})"}});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_EQ(m_server.CountOf("/index.json"), 3U);
    EXPECT_TRUE(m_listener.HasLogged("Operation too slow"));
}

TEST_F(FetchTest, AServerThatDoesNotAnswerIsGivenUp) {
    m_request.limits.whole = std::chrono::seconds(1);
    m_server.Script({{"/index.json", R"({"do": "hang"})"}});
    EXPECT_EQ(Fetch().result, kUpdaterFailed);
    EXPECT_TRUE(m_listener.HasLogged("Operation timed out"));
}

TEST_F(FetchTest, AWrongLengthIsRefusedBeforeTheFileIsLoaded) {
    m_server.Script({{PathOf(1), R"({"do": "length", "length": 3001})"}});
    EXPECT_EQ(Fetch().result, kUpdaterInvalidFiles);
    EXPECT_TRUE(m_listener.HasLogged("own.hdb: the file has another size than the index says"));
    EXPECT_EQ(m_server.CountOf(PathOf(1)), 1U);
}

TEST_F(FetchTest, ANameThatIsNotFoundIsTold) {
    EXPECT_EQ(FetchFrom({"http://no-such-name.invalid"}).result, kUpdaterFailed);
    EXPECT_TRUE(m_listener.HasLogged("http://no-such-name.invalid: Could not resolve host"));
}

TEST_F(FetchTest, APasswordInAnAddressIsNotLogged) {
    EXPECT_EQ(FetchFrom({"http://user:secret@127.0.0.1:" + std::to_string(FreePort())}).result,
              kUpdaterFailed);
    EXPECT_FALSE(m_listener.log.empty());
    EXPECT_FALSE(m_listener.HasLogged("secret"));
}

}  // namespace
