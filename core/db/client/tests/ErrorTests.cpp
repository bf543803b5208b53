/*
 * Checks how the client layer searches an engine status vector and turns failures into exceptions.
 * Vectors are built by hand as runs of argument type and value up to a zero, then searched for
 * codes or handed to the raising functions. The caught exception's kind, codes and text are
 * compared with what the vector or the table number gives. Composing engine texts needs the real
 * client library, which is loaded first; the other checks work on plain values.
 */
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBError.h"

#include <gtest/gtest.h>

namespace {

// Elements after the listed ones stay zero, so a short list ends itself even without a written 0.
// The list must not be longer than the vector, since i has no bound.
TStatusVector Vector(std::initializer_list<ISC_STATUS> values) {
    TStatusVector v{};
    size_t i = 0;
    for (ISC_STATUS s : values)
        v[i++] = s;
    return v;
}

TEST(StatusHasCode, FindsCodesAndStepsOverArguments) {
    EXPECT_TRUE(StatusHasCode(Vector({1, 335544741, 0}), {335544741}));
    // The match sits under type 4, not 1, so the value of that pair is compared too.
    EXPECT_TRUE(StatusHasCode(Vector({1, 335544721, 4, 335544741, 0}), {335544741}));
    EXPECT_FALSE(StatusHasCode(Vector({0}), {335544741}));
    EXPECT_TRUE(StatusHasCode(Vector({1, 335544721, 0}), {335544741, 335544721}));
    // A counted string takes three elements; its length must not be read as a code.
    static const char text[] = "x";
    const auto p = reinterpret_cast<ISC_STATUS>(text);
    EXPECT_FALSE(StatusHasCode(Vector({3, 335544741, p, 0}), {335544741}));
    // Stepping by two would pair p with 1 and the code with 0, and miss the match.
    EXPECT_TRUE(StatusHasCode(Vector({3, 1, p, 1, 335544741, 0}), {335544741}));
    // A string argument (type 2) is stepped over as a pair.
    EXPECT_FALSE(StatusHasCode(Vector({2, 335544741, 0}), {335544741}));
    // A vector with no end marker stops at its last element.
    TStatusVector full;
    // Types and values are all 2, so only the vector's size ends the search.
    full.fill(2);
    EXPECT_FALSE(StatusHasCode(full, {2}));
}

TEST(ClientErrors, TableAndRaising) {
    try {
        RaiseClientError(24);
        FAIL();
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), 24);
        EXPECT_EQ(e.IBErrorCode(), 0);
        EXPECT_EQ(e.Message(), "Database not assigned");
    }
    EXPECT_EQ(ClientErrorText(0), "Unknown error");
    EXPECT_EQ(ClientErrorText(43), "Cannot \"open\" a non-select statement. Use ExecQuery");
    EXPECT_EQ(ClientErrorText(55), "SQL Parse Error:\r\n\r\n%s");
    EXPECT_EQ(ClientErrorText(123), "Invalid library type assigned.  Valid strings are %s");
    EXPECT_EQ(ClientErrorText(124), "");
    try {
        // One 5 fills the decimal place and the other the eight hex digits.
        RaiseClientError(59, {5, 5});
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.Message(), "Windows API error. (Windows error 5 [$00000005])");
    }
}

// Engine messages come from the real client's interpreter.
TEST(RaiseEngineError, ComposesTheInterpretedLines) {
    IGDSLibraryPtr lib = ClientLibrary();
    lib->CheckIBLoaded();
    // The vector holds string addresses as integers, so the text must outlive the call.
    static const char table[] = "PEOPLE";
    const auto t = reinterpret_cast<ISC_STATUS>(table);
    struct Case {
        TStatusVector Status;
        int SQLCode;
        bool Role;
        const char* Message;
    };
    // no permission for INSERT access to TABLE PEOPLE; lost connection; two lines.
    const Case cases[] = {
        {Vector({1, 335544352, 2, reinterpret_cast<ISC_STATUS>("INSERT"), 2,
                 reinterpret_cast<ISC_STATUS>("TABLE"), 2, t, 0}),
         -551, true, nullptr},
        {Vector({1, 335544741, 0}), -901, false, nullptr},
        {Vector({1, 335544344, 2, reinterpret_cast<ISC_STATUS>("/no/such.vexa"), 1, 335544734, 0}), -902,
         false, nullptr},
    };
    for (const Case& c : cases) {
        try {
            RaiseEngineError(c.Status, *lib);
            FAIL();
        } catch (const EIBInterBaseRoleError& e) {
            EXPECT_TRUE(c.Role);
            EXPECT_EQ(e.SQLCode(), -551);
            EXPECT_EQ(e.IBErrorCode(), 335544352);
            EXPECT_TRUE(e.Message().contains("PEOPLE")) << e.what();
            EXPECT_FALSE(e.Message().endsWith(u'.'));
        } catch (const EIBInterBaseError& e) {
            EXPECT_FALSE(c.Role);
            EXPECT_EQ(e.SQLCode(), c.SQLCode);
            EXPECT_EQ(e.IBErrorCode(), static_cast<int>(c.Status[1]));
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_FALSE(e.Message().endsWith(u'.'));
        }
    }
    // Two interpreted pieces are joined by CR LF.
    try {
        RaiseEngineError(cases[2].Status, *lib);
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().startsWith("I/O error")) << e.what();
        EXPECT_TRUE(e.Message().contains("\r\n")) << e.what();
    }
}

TEST(RaiseEngineError, SqlCodeDecidesTheKind) {
    // -551 gives the role kind, while its neighbour -552 below gives the general one.
    EXPECT_THROW(RaiseEngineError(-551, 1, "x"), EIBInterBaseRoleError);
    try {
        RaiseEngineError(-552, 1, "x");
    } catch (const EIBInterBaseRoleError&) {
        FAIL();
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(e.SQLCode(), -552);
    }
}

} // namespace
