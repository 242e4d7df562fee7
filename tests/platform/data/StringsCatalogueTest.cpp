/*
 * Checks the text catalogue from three sides: the shared LevelDataManager against a hand-kept
 * table, separate managers built on a missing path and on a nested fixture, and the raw
 * strings.xml read with pugixml. The table drives both kinds of lookup, by group and id and by
 * whole group, so a text changed in the XML needs the same change in the table. The raw check
 * covers how texts are written in the file, which the lookups cannot show because they return
 * texts with the line breaks already made.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "platform/data/LevelDataManager.h"

using platform::LevelDataManager;

namespace {

// Within a group the rows must stand in file order, because the group test compares them with
// getStrings as a sequence.
struct Row {
    const char* group;
    const char* id;
    // Holds real line breaks where the file has a backslash and an n.
    const char* text;
};

// Every text as the player sees it (line breaks made).
const Row TABLE[] = {
    {"preloader", "pleasewait", "please wait while your game loads"},
    {"home", "userselecttitle", "Choose player"},
    {"home", "useraddbtn", "ADD"},
    {"home", "descriptiontitle", "What's this app about?"},
    {"home", "descriptionbody",
     "<p><strong>This game is designed to treat a specific listening or learning problem in your child.</strong>\n\n"
     "Your local audiologist or speech-language specialist can assess whether this game is right for your child.  If "
     "your specialist has already supplied you with a code, enter it in the field on the left to start playing.\n\n"
     "If you think that your child has listening problems or learning problems related to hearing, visit your local "
     "audiologist or speech-language specialist and recommend <strong>quorral</strong> to get your child's auditory "
     "processing abilities tested.</p>"},
    {"home", "gametitle", "Tower Pals"},
    {"home", "headphonesrequired", "Headphones must be worn\nto effectively play this game."},
    {"add_player", "dialogtitle", "Enter your code!"},
    {"add_player", "codefieldhint", "Enter code"},
    {"add_player", "checkboxlabel", "Remember me"},
    {"add_player", "validatebtn", "Validate"},
    {"add_player", "descriptiontitle", "Don't have a code?"},
    {"add_player", "descriptionbody",
     "This game is backed by Independent research that shows it can improve your child's hearing and learning in a "
     "fun and effective way.\n\nContact your local Audiologist, hearing or speech specialist and ask them if this game "
     "is right for your child."},
    {"popup", "okay", "Okay"},
    {"popup", "send", "Send"},
    {"popup", "close", "Close"},
    {"popup", "resume", "Resume"},
    {"popup", "quit", "Quit"},
    {"popup", "invalidcode", "The code should be 8 characters long. Please check it and try again."},
    {"popup", "codeverified", "The code has been verified. Please continue to the game!"},
    {"popup", "unknown", "An unknown error has coccured"},
    {"popup", "loading", "Loading. Please be patient."},
    {"popup", "wrongcode", "The code is incorrect. Please check the code and try again."},
    {"popup", "checkinternet",
     "Unable to communicate with the server. Please check your internet connection and try again."},
    {"popup", "expiretodaysession", "Thanks for playing!  That's it for today. Come back and play again another day!"},
    {"popup", "nosound",
     "No sound device was found: the game will be silent. Connect headphones and start the game again."},
    {"popup", "storedamaged",
     "Some of today's training record could not be read; your specialist's copy is not affected."},
    {"popup", "storeunwritable",
     "Today's training cannot be saved on this device, so it may not all reach your specialist; you can keep "
     "playing."},
    {"popup", "congratulations", "Congratulations! You have completed the game!"},
    {"popup", "crashText1", "Would you like to replay the last\nmoves or continue playing?"},
    {"popup", "crashText2", "Or have Brigo repeat the\nlevel instructions?"},
    {"popup", "crashReplay", "\nREPLAY"},
    {"popup", "crashContinue", "\nCONTINUE"},
    {"popup", "crashInstructions", "Instructions"},
    {"headphone", "headphones", "Headphones"},
    {"headphone", "plugin",
     "Plug in your headphones and adjust the volume to a comfortable level. Then follow Brigo's instructions!"},
    {"wildrushgame", "level", "level"},
    {"wildrushgame", "of", "of"},
    {"wildrushgame", "taptocontinue", "Tap to continue"},
};

}  // namespace

TEST(StringsCatalogue, EveryTextOfTheStringsFileIsExact) {
    const auto& strings = LevelDataManager::sharedManager();
    // EXPECT lets the loop run on after a mismatch, so one run reports each wrong text by its
    // group and id.
    for (const auto& row : TABLE)
        EXPECT_EQ(strings.getString(row.group, row.id), row.text) << row.group << "/" << row.id;
}

TEST(StringsCatalogue, GroupsListTheirTextsInFileOrderAndNothingElse) {
    const auto& strings = LevelDataManager::sharedManager();
    // The groups are named by hand: a new group in TABLE must be added here too, or its order and
    // completeness go untested.
    for (const char* group : {"preloader", "home", "add_player", "popup", "headphone", "wildrushgame"}) {
        std::vector<std::string> expected;
        for (const auto& row : TABLE)
            if (std::string(row.group) == group) expected.push_back(row.text);
        // Comparing whole vectors also catches a text that is in the file but not in TABLE, which
        // the lookup by id would miss. For wildrushgame the expected list is "level", "of", "Tap
        // to continue".
        EXPECT_EQ(strings.getStrings(group), expected) << group;
    }
    // The sister game's group is in the file but is no group of ours.
    EXPECT_FALSE(strings.getStrings("meadowmatchgame").empty());
}

TEST(StringsCatalogue, MissingGroupsIdsAndFilesGiveEmptyText) {
    const auto& strings = LevelDataManager::sharedManager();
    // A known group with an unknown id and an unknown group with a known id are tried apart, so
    // neither half of the lookup may be ignored.
    EXPECT_EQ(strings.getString("popup", "nosuchid"), "");
    EXPECT_EQ(strings.getString("nosuchgroup", "okay"), "");
    EXPECT_EQ(strings.getString("", ""), "");
    EXPECT_TRUE(strings.getStrings("nosuchgroup").empty());

    // A path that cannot be opened must still give a usable manager that acts as an empty
    // catalogue.
    LevelDataManager missing("/nonexistent/strings.xml");
    EXPECT_EQ(missing.getString("popup", "okay"), "");
    EXPECT_TRUE(missing.getStrings("popup").empty());
}

TEST(StringsCatalogue, LooksAtAnyDepthBelowEveryGroupOfTheName) {
    LevelDataManager nested(TP_SOURCE_DIR "/tests/platform/data/fixtures/nested_strings.xml");
    EXPECT_EQ(nested.getString("popup", "a"), "deep a");  // first in document order
    // The expected text is "one", a line break, "two", a backslash and a line break: a backslash
    // can stay in the result right before a break.
    EXPECT_EQ(nested.getString("popup", "b"), "one\ntwo\\\n");
    EXPECT_EQ(nested.getString("popup", "c"), "plain and cdata");
    EXPECT_EQ(nested.getString("outer", "a"), "deep a");
    // The list also holds "shallow a", which none of the lookups by id above returns: an id gives
    // one text, the group gives them all.
    EXPECT_EQ(nested.getStrings("popup"),
              (std::vector<std::string>{"deep a", "one\ntwo\\\n", "shallow a", "plain and cdata"}));
}

TEST(StringsCatalogue, FileKeepsEachTextInOneCdataSectionWithEscapedLineBreaks) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(TP_SOURCE_DIR "/assets/strings.xml"));
    std::size_t count = 0;
    // Walks only strings directly under a group, unlike the lookups, which search at any depth.
    for (auto group : doc.child("data").children()) {
        for (auto s : group.children("string")) {
            ++count;
            SCOPED_TRACE(std::string(group.name()) + "/" + s.attribute("id").value());
            // An empty string element fails here as well, since its first child is a null node and
            // not CDATA.
            ASSERT_EQ(s.first_child().type(), pugi::node_cdata);
            // A default xml_node is the null node, so this demands that nothing follows the
            // section; a text split over two sections would fail.
            EXPECT_EQ(s.first_child().next_sibling(), pugi::xml_node());
            EXPECT_EQ(std::string(s.first_child().value()).find('\n'), std::string::npos);
        }
    }
    // Strictly greater, because an equal count would leave no room for the other group's texts.
    EXPECT_GT(count, std::size(TABLE));  // ours and the sister game's
    // The literal stands for a backslash, an n and REPLAY, while TABLE has a real line break for
    // the same id: the conversion happens in the lookup, not in the file.
    EXPECT_STREQ(doc.select_node("//popup/string[@id='crashReplay']").node().first_child().value(), "\\nREPLAY");
}
