#pragma once
// Constants of the Android app's password protocol, shared by the server and
// the test phone: the key table of the field cipher and the phrase the app
// enciphers with its master password as the check text. They are the app's
// protocol, not a secret: the secret is the master password.

inline constexpr char AndroidCipherTable[] =
    "p-g.GSjG>kOp#p6h%I@8_iB~7a+A1i~~2%'Bb*;(w{3B&QC;K5^#ii[@[.0H08^EH^%~Y3fOTg6O/g7Ok4&7A;$P$3^.i8ucI0IZ@FG|_Ywjw&zh{qZQ'I_h[,+`o71{";
static_assert(sizeof(AndroidCipherTable) == 129, "the key table has 128 bytes");

inline constexpr char AndroidCheckPhrase[] = "VexaPlanner master password check 01";
static_assert(sizeof(AndroidCheckPhrase) == 37, "the check phrase has 36 characters");
