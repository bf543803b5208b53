#pragma once
// Constants of the iPhone app's password protocol, shared by the server and
// the test phone: the key table of the field cipher and the phrase the app
// enciphers with its master password as the check text. They are the app's
// protocol, not a secret: the secret is the master password.

inline constexpr char iPhoneCipherTable[] =
    ">Y:7NTFmt=.,Hzc8@RJS_fS1yL/u1;2o0o;':a/BdG.}#3>5p0Q;c[BwA(U11DKoI.oaDhKTluwree}yK%{LqUbi$,TdzV5f)YO8]n^.3|1R+sLq8hDQfxT1[tykQjD.";
static_assert(sizeof(iPhoneCipherTable) == 129, "the key table has 128 bytes");

inline constexpr char iPhoneCheckText[] = "VexaPlanner iPhone check 001";
static_assert(sizeof(iPhoneCheckText) == 29, "the check text has 28 characters");
