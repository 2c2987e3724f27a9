// harness_test.cpp — the fuzz host's own promises: its heap check counts only what
// the library holds (never the host's or the fuzzer's blocks), a failure is a line
// starting "ERROR:" that also reaches the notes folder, and no staging folder
// outlives the process that made it, whether it ends, fails or is killed.

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "heap_ledger.h"

namespace fs = std::filesystem;

namespace {
bool inChild = false;
}  // namespace

// A child of a test ends without the test's objects given back: no leak check there.
extern "C" int __lsan_is_turned_off() { return inChild; }

namespace {

using fuzzhost::InLibrary;
using fuzzhost::LibraryHeap;
using fuzzhost::LibraryHeapInUse;

// Through a volatile pointer, so the compiler keeps every allocation.
void* (*volatile allocate)(std::size_t) = std::malloc;
void* (*volatile reallocate)(void*, std::size_t) = std::realloc;
void (*volatile release)(void*) = std::free;

TEST(HeapLedger, CountsOnlyBlocksHandedOutInsideALibraryCall) {
    ASSERT_TRUE(fuzzhost::LedgerFed()) << "no allocation hook and no counting_malloc.cpp in this build";
    LibraryHeap start = LibraryHeapInUse();

    void* host = allocate(100);   // the host's, as a fuzzer's corpus or a message
    EXPECT_EQ(LibraryHeapInUse(), start);

    void* library;
    {
        InLibrary in;
        library = allocate(40);
    }
    EXPECT_EQ(LibraryHeapInUse().blocks, start.blocks + 1);
    EXPECT_EQ(LibraryHeapInUse().bytes, start.bytes + 40);

    // The host's block given back inside a library call (the shrinking heap of a
    // merge process) moves nothing.
    {
        InLibrary in;
        release(host);
    }
    EXPECT_EQ(LibraryHeapInUse().blocks, start.blocks + 1);

    // Moved by realloc inside the library: still one block, of the new size.
    // (LeakSanitizer alone does not show realloc to the hooks, so not there; the
    // library does not call it.)
#if !TAVREL_LEAK_SANITIZER_ONLY
    {
        InLibrary in;
        library = reallocate(library, 4000);
    }
    EXPECT_EQ(LibraryHeapInUse().blocks, start.blocks + 1);
    EXPECT_EQ(LibraryHeapInUse().bytes, start.bytes + 4000);
#endif

    // The library's block given back by anyone, anywhere, is gone.
    release(library);
    EXPECT_EQ(LibraryHeapInUse(), start);
}

TEST(HeapLedger, FollowsManyBlocksAndFreesInAnyOrder) {
    LibraryHeap start = LibraryHeapInUse();
    std::vector<void*> blocks;
    blocks.reserve(20000);   // the host's vector, not the library's
    {
        InLibrary in;
        for (int i = 0; i < 20000; ++i) blocks.push_back(allocate(16 + i % 7));
    }
    EXPECT_EQ(LibraryHeapInUse().blocks, start.blocks + 20000);
    for (std::size_t i = 0; i < blocks.size(); i += 2) release(blocks[i]);
    for (std::size_t i = 1; i < blocks.size(); i += 2) release(blocks[i]);
    EXPECT_EQ(LibraryHeapInUse(), start);
    EXPECT_FALSE(fuzzhost::LedgerOverflowed());
}

// A fresh folder to stand for TMPDIR, removed at the end.
class Staging : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavrel-harness-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        tmp_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }

    // What is left in the folder.
    std::vector<std::string> Left(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    // Runs `body` in a child with TMPDIR set to the folder; its exit status.
    template <typename F>
    int InChild(F body) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            inChild = true;
            setenv("TMPDIR", tmp_.c_str(), 1);
            body();
            std::_Exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    fs::path tmp_;
};

TEST_F(Staging, AHostThatEndsRemovesItsFolder) {
    int status = InChild([] {
        static fuzzhost::Host host(TAVREL_LIBRARY);
        host.Reset();
        std::exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Left(tmp_).empty());
}

TEST_F(Staging, AFailureSaysErrorRemovesTheFolderAndWritesANote) {
    fs::path notes = tmp_ / "notes";
    fs::create_directory(notes);
    fs::path log = tmp_ / "log";
    int status = InChild([&] {
        std::freopen(log.c_str(), "w", stderr);
        setenv("TAVREL_FUZZ_NOTES", notes.c_str(), 1);
        fuzzhost::Host host(TAVREL_LIBRARY);
        const char input[] = "the input";
        host.BeginInput(input, sizeof input - 1);
        host.Load();
        host.Fail("a promise broken for the test", 1, 2);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ERROR: Tavrel broke a host promise after call 1 (Load): a promise broken for the test [1, 2]"),
              std::string::npos)
        << text;
    std::vector<std::string> left = Left(tmp_);
    EXPECT_EQ(left.size(), 2u) << "only the log and the notes folder may stay";
    std::vector<std::string> written = Left(notes);
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& name : written) {
        std::ifstream note(notes / name);
        std::string body((std::istreambuf_iterator<char>(note)), std::istreambuf_iterator<char>());
        if (name.ends_with(".input")) EXPECT_EQ(body, "the input");
        else EXPECT_NE(body.find("ERROR: Tavrel broke a host promise"), std::string::npos);
    }
}

TEST_F(Staging, TheFolderOfAKilledHostGoesWithTheNextHost) {
    int killed = InChild([] {
        fuzzhost::Host host(TAVREL_LIBRARY);
        raise(SIGKILL);
    });
    EXPECT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(Left(tmp_).size(), 1u) << "the killed host's folder";
    int status = InChild([] {
        static fuzzhost::Host host(TAVREL_LIBRARY);
        std::exit(0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Left(tmp_).empty());
}

}  // namespace
