// Reading the media type of a request, as the game's routes and the clinic's forms both do.
#include <gtest/gtest.h>

#include "service/MediaType.h"

using service::isMediaType;

// Compares a table of header values with one wanted type. Parameters after a semicolon, outer
// spaces or tabs and letter case do not count, but the remaining name must match in full: one
// letter more or a shortened name fails. An empty value simply gives false.
TEST(MediaTypeTest, ignoresParametersSpacesAndCaseButNothingElse) {
    const struct {
        const char* contentType;
        bool form;
    } cases[] = {
        {"application/x-www-form-urlencoded", true},
        {"application/x-www-form-urlencoded; charset=UTF-8", true},
        {"Application/X-WWW-Form-Urlencoded", true},
        {"application/x-www-form-urlencoded ;charset=utf-8", true},
        {" application/x-www-form-urlencoded\t", true},
        {"application/x-www-form-urlencodedx", false},
        {"application/x-www-form", false},
        {"text/plain", false},
        {"multipart/form-data; boundary=x", false},
        {"", false},
        {";", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMediaType(c.contentType, "application/x-www-form-urlencoded"), c.form) << c.contentType;
    // Parameters are ignored for a second wanted type too.
    EXPECT_TRUE(isMediaType("application/json; charset=utf-8", "application/json"));
}
