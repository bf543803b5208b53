/*
 * Walks the RTF bytes once from left to right and stops at the first broken rule. A stack with one
 * entry per open group tells whether the walk is inside a font, colour, style or list table or in
 * the body, and so whether a word such as \f0 defines a number or uses it. Uses are only collected
 * on the way and are compared with the definitions after the last byte, so a use may stand before
 * its definition.
 */
#pragma once
// A structural check of RTF written by the program, by the rules of the
// published RTF format: balanced groups; the \rtf1 header with \fonttbl, \colortbl
// and \stylesheet before the first text; every \f, \cf, \s, \cs and \ls
// used is defined; \bin lengths exact; only 7-bit bytes outside \bin.
// Returns the first problem, or an empty string.

#include <QByteArray>
#include <QSet>
#include <QString>

inline QString RtfStructureProblem(const QByteArray& R) {
    if (!R.startsWith("{\\rtf1")) return "no \\rtf1 header";
    const qsizetype N = R.size();
    int Depth = 0;
    QSet<int> Fonts, Styles, CharStyles, Lists;
    int Colors = 0;
    QList<QPair<QByteArray, int>> Used;
    bool SeenFontTbl = false, SeenColorTbl = false, SeenStyleSheet = false, SeenText = false;
    // Group kinds by depth, to know where definitions are.
    QList<QByteArray> Dest;
    QByteArray Pending;
    for (qsizetype i = 0; i < N;) {
        const char C = R[i];
        if (uchar(C) >= 0x80) return QString("8-bit byte at %1").arg(i);
        // A new group starts with the kind of the group around it, so in {\fonttbl{\f0 Arial;}}
        // the inner \f0 still counts as a definition; the closing brace brings the outer kind
        // back.
        if (C == '{') { ++Depth; Dest.append(Dest.isEmpty() ? QByteArray() : Dest.back()); ++i; continue; }
        if (C == '}') {
            if (--Depth < 0) return QString("unbalanced } at %1").arg(i);
            Dest.removeLast();
            ++i;
            if (Depth == 0 && i != N) return "text after the document group";
            continue;
        }
        if (C == '\\') {
            qsizetype E = i + 1;
            // A backslash before anything but a lower-case letter is a control symbol: \{ is
            // passed over as two bytes, \'e9 as four. Without this step an escaped brace would
            // change the depth.
            if (E < N && !((R[E] >= 'a' && R[E] <= 'z'))) { i = E + 1; if (R[E] == '\'') i += 2; else if (!Dest.isEmpty() && Dest.back() == "body" && R[E] != '*') SeenText = true; continue; }
            while (E < N && R[E] >= 'a' && R[E] <= 'z') ++E;
            const QByteArray W = R.mid(i + 1, E - i - 1);
            qsizetype D = E;
            if (D < N && R[D] == '-') ++D;
            while (D < N && R[D] >= '0' && R[D] <= '9') ++D;
            const bool HasArg = D > E;
            const int Arg = HasArg ? R.mid(E, D - E).toInt() : 0;
            // One space after a word only ends it and is no text.
            if (D < N && R[D] == ' ') ++D;
            i = D;
            if (W == "bin") {
                if (i + Arg > N) return "\\bin longer than the data";
                i += Arg;
                // The data must end right before a brace or a backslash: with \bin3 and four bytes
                // of data the fourth is normally neither, and the wrong count shows.
                if (i >= N || (R[i] != '}' && R[i] != '\\')) return "\\bin length not exact";
                continue;
            }
            const QByteArray Here = Dest.isEmpty() ? QByteArray() : Dest.back();
            if (W == "fonttbl") { SeenFontTbl = true; Dest.back() = "fonttbl"; continue; }
            if (W == "colortbl") { SeenColorTbl = true; Dest.back() = "colortbl"; continue; }
            if (W == "stylesheet") { SeenStyleSheet = true; Dest.back() = "stylesheet"; continue; }
            if (W == "listtable" || W == "listoverridetable") { Dest.back() = W; continue; }
            if (W == "red" && Here == "colortbl") continue;
            if (Here == "fonttbl" && W == "f") { Fonts.insert(Arg); continue; }
            if (Here == "stylesheet" && W == "s") { Styles.insert(Arg); continue; }
            if (Here == "stylesheet" && W == "cs") { CharStyles.insert(Arg); continue; }
            if (Here == "listoverridetable" && W == "ls") { Lists.insert(Arg); continue; }
            if (W == "pard" || W == "plain") {
                // Only \pard or \plain directly in the document group opens the body; the same
                // words inside a table or style group leave the kind as it is.
                if (Depth == 1) Dest.back() = "body";
            }
            if (W == "f" || W == "cf" || W == "s" || W == "cs" || W == "ls" || W == "ulc" || W == "chcbpat" ||
                W == "cbpat" || W == "clcbpat" || W == "brdrcf")
                Used.append({W, Arg});
            continue;
        }
        // Each semicolon closes one colour entry, so {\colortbl;\red255\green0\blue0;} counts 2
        // and allows the numbers 0 and 1.
        if (C == ';' && !Dest.isEmpty() && Dest.back() == "colortbl") ++Colors;
        if (C != '\r' && C != '\n' && !Dest.isEmpty() && Dest.back() == "body") SeenText = true;
        if (SeenText && !(SeenFontTbl && SeenColorTbl && SeenStyleSheet)) return "text before the tables";
        ++i;
    }
    if (Depth != 0) return "unbalanced groups";
    if (!(SeenFontTbl && SeenColorTbl && SeenStyleSheet)) return "a header table is missing";
    for (const auto& [W, A] : Used) {
        if (W == "f" && !Fonts.contains(A)) return QString("font %1 undefined").arg(A);
        if (W == "s" && !Styles.contains(A)) return QString("style %1 undefined").arg(A);
        if (W == "cs" && !CharStyles.contains(A)) return QString("character style %1 undefined").arg(A);
        if (W == "ls" && !Lists.contains(A)) return QString("list %1 undefined").arg(A);
        if (W != "f" && W != "s" && W != "cs" && W != "ls" && (A < 0 || A >= Colors)) return QString("colour %1 undefined").arg(A);
    }
    return QString();
}
