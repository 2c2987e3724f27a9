// Words of the tavrel program that an author could take amiss: a key number shared
// only by the default of the other key, "(value 1)" that reads as a value of 1, a
// search for a key by what it does, and an unknown option before any command.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "drive_folder.h"

namespace fs = std::filesystem;
using drive_test::Has;
using drive_test::Outcome;
using drive_test::Tavrel;

namespace {

struct Config {
    fs::path file;
    explicit Config(const std::string& text) {
        static int counter = 0;
        file = fs::temp_directory_path() / ("tavrel-words-" + std::to_string(getpid()) + "-" + std::to_string(counter++)) /
               "Tavrel.cfg";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    ~Config() { fs::remove_all(file.parent_path()); }
};

TEST(CheckWords, AKeyWithAPanelIndexAfterItIsStillTheDefaultKey) {
    // awsacknowledgekey=0,11: key 0 (the default, shared with tpwsresetkey on purpose)
    // and the panel index 11 that shows it held.
    Config quiet("system=2\nawsacknowledgekey=0,11\n");
    Outcome run = Tavrel("check '" + quiet.file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(Has(run.out, "key-shared")) << run.out;
    // Another key number than the default does share with the TPWS reset key's default.
    Config shared("system=2\nawsacknowledgekey=3,11\ntpwsresetkey=3\n");
    Outcome other = Tavrel("check '" + shared.file.string() + "'");
    EXPECT_TRUE(Has(other.out, "key 3 works both 'awsacknowledgekey' and 'tpwsresetkey'")) << other.out;
}

TEST(CheckWords, ValuesOfAListAreCountedNotQuoted) {
    Config lamp("system=2\ntpwsindicator=12,0\n");
    Outcome run = Tavrel("check '" + lamp.file.string() + "'");
    EXPECT_TRUE(Has(run.out, "'tpwsindicator' (its 2nd value) is a time of 0 ms")) << run.out;
    EXPECT_FALSE(Has(run.out, "(value ")) << run.out;
}

TEST(KeysWords, AWordFindsTheKeysWhoseDescriptionHoldsIt) {
    Outcome run = Tavrel("keys acknowledge");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "  pzb90key=")) << run.out;
    EXPECT_TRUE(Has(run.out, "  awsacknowledgekey=")) << run.out;
    // A system's name in other letters: startuptest is a key of AWS and TPWS.
    Outcome system = Tavrel("keys 'aws and tpws'");
    EXPECT_TRUE(Has(system.out, "  startuptest=")) << system.out;
}

TEST(CommandLineWords, AnUnknownOptionIsNamedWithTheCommands) {
    Outcome run = Tavrel("--frob");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.out, "tavrel: unknown option '--frob'")) << run.out;
    EXPECT_TRUE(Has(run.out, "check")) << run.out;
    EXPECT_TRUE(Has(run.out, "drive")) << run.out;
    EXPECT_FALSE(Has(run.out, "A subcommand is required")) << run.out;
    EXPECT_EQ(Tavrel("--version").status, 0);
}

}  // namespace
