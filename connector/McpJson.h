#pragma once
// The connector's own JSON value tree with a strict reader and a writer whose
// output matches ECMAScript's JSON.stringify byte for byte.

#include <memory>
#include <string>
#include <vector>

enum TMcpJsonKind { jkNull, jkBoolean, jkNumber, jkString, jkArray, jkObject };

class TMcpJson;
using TMcpJsonPtr = std::unique_ptr<TMcpJson>;

// One JSON value; arrays and objects own their children. Member names of an
// object are unique and keep the place of their first insertion.
class TMcpJson {
public:
    explicit TMcpJson(TMcpJsonKind AKind);
    ~TMcpJson();

    static TMcpJsonPtr NewNull();
    static TMcpJsonPtr NewBoolean(bool AValue);
    static TMcpJsonPtr NewNumber(double AValue);
    static TMcpJsonPtr NewString(std::u16string AValue);
    static TMcpJsonPtr NewArray();
    static TMcpJsonPtr NewObject();

    TMcpJsonKind Kind() const { return FKind; }
    bool AsBoolean() const { return FBoolean; }
    double AsNumber() const { return FNumber; }
    const std::u16string& AsString() const { return FText; }
    int Count() const;
    TMcpJson* GetItem(int Index) const;
    const std::u16string& GetKey(int Index) const;

    void Add(TMcpJsonPtr Value);
    void Add(const std::u16string& Key, TMcpJsonPtr Value);
    TMcpJson* Find(const std::u16string& Key) const;
    TMcpJsonPtr Clone() const;
    // Overwrites every string and key of the tree with zeros (a message that
    // carried a secret), leaving the strings empty.
    void WipeStrings();

private:
    TMcpJsonKind FKind;
    bool FBoolean = false;
    double FNumber = 0;
    std::u16string FText;
    std::vector<TMcpJsonPtr> FItems;
    std::vector<std::u16string> FKeys;
};

// Reads one JSON text; Pos is 1-based as the grammar rules count it.
struct TJsonReader {
    std::u16string Text;
    size_t Pos = 1;

    void SkipSpace();
    TMcpJsonPtr ReadValue(int Depth);
    bool ReadString(std::u16string& Out);
    TMcpJsonPtr ReadNumber();
    bool ReadWord(const char16_t* Word);
};

bool ParseJson(const std::u16string& Text, TMcpJsonPtr& Value);
std::u16string JsonToText(const TMcpJson& Value);
std::u16string QuoteJson(const std::u16string& Text);
std::u16string NumberToJson(double Value);
double JsonTextToNumber(const std::u16string& Text);
bool IsSafeInteger(double Value);
std::u16string TrimText(const std::u16string& Text);

// ASCII helper for the program's own texts.
std::u16string U16(const char* Ascii);
