#pragma once
// The alphabets of the letters strip beside the passwords list: the shared
// alphabets of the letters bars.

#include "ui/foundation/LetterAlphabets.h"

using TPassLetterSet = TLetterAlphabet;
