// Our driver of the iPhone server's fuzz target, for builds without
// libFuzzer: the seeds, then a fixed-seed mutation batch for at most the
// given seconds (--seconds N, default 5) or --runs N inputs.
#include "testing/FuzzDriverLoop.h"

#include <QByteArray>
#include <QCoreApplication>

#include <vector>

namespace {
// Gives the layout LLVMFuzzerTestOneInput takes apart again: one path byte, then the body.
// QByteArray(1, Path) is the count-and-fill constructor, so a Path of 0 still yields one byte
// holding zero rather than an empty array.
QByteArray IPhoneFuzzWith(char Path, const QByteArray& Body) { return QByteArray(1, Path) + Body; }

// A full timestamp with all six fields, spliced into the seeds below. It is a QByteArray so that
// the string literals beside it join with +. The event seed uses it for both its start and its
// end, which makes an event of zero length.
const QByteArray FuzzStamp = "<year>2026</year><month>3</month><day>10</day><hour>9</hour><minute>0</minute><second>5</second>";

// Small well-formed inputs for the mutations to start from. Several references are circular on
// purpose of the checks in CheckReferences: tasks a and b name each other as parent, task c names
// itself, and password groups g and h name each other. The seeds with path 1 to 4 carry a single
// contact, group, calendar and event element as root, matching the switch in the fuzz target.
std::vector<QByteArray> IPhoneFuzzSeeds() {
    // Path 0 parses in chunks of 1 + (0 >> 3) = 1 byte, so the first seed's two-byte UTF-8 letter
    // arrives split. It survives because the target decodes a message only after the framer has
    // put it together.
    return {
        IPhoneFuzzWith(0, "<?xml version=\"1.0\"?><command><type>1</type><id>1</id><count>2</count><groups><group><id>3</id><name>G</name>"
                          "</group></groups><contacts><contact><recordId>1</recordId><firstName>A\xc3\xa9</firstName><groupID>3</groupID>"
                          "<birthday><month>2</month><day>3</day></birthday></contact></contacts></command>\r\n"
                          "<command><type>4</type><id>1</id></command><command><type>3</type><id>0</id><statuses><status><opNum>1</opNum>"
                          "<code>0</code><recordId>5</recordId></status></statuses></command>"),
        IPhoneFuzzWith(8, "<command><type>5</type><id>0</id><count>1</count><calendars><calendar><recordId>c</recordId><default/>"
                          "<color><r>1</r><g>2</g><b>3</b></color></calendar></calendars><events><event><recordId>e</recordId>"
                          "<calendarId>c</calendarId><starts>" + FuzzStamp + "</starts><allDay>1</allDay></event></events></command>"
                          "<command><type>7</type><id>0</id><statuses><status><opNum>2</opNum></status></statuses></command>"),
        IPhoneFuzzWith(0, "<command><type>8</type><id>1</id><count>3</count><taskLists><taskList><recordId>L</recordId></taskList>"
                          "</taskLists><tasks><task><recordId>a</recordId><parentId>b</parentId><listId>L</listId></task>"
                          "<task><recordId>b</recordId><parentId>a</parentId></task></tasks></command>"
                          "<command><type>8</type><id>0</id><tasks><task><recordId>c</recordId><parentId>c</parentId><expanded/>"
                          "<alertTime>" + FuzzStamp + "</alertTime><dateTo><year>2026</year><month>12</month><day>31</day></dateTo>"
                          "</task></tasks></command><command><type>10</type><id>0</id><statuses><status><opNum>3</opNum><code>0</code>"
                          "</status></statuses></command>"),
        IPhoneFuzzWith(0, "<command><type>11</type><id>0</id><passwordGroups><passwordGroup><recordId>g</recordId><parentId>h</parentId>"
                          "<title>4142</title></passwordGroup><passwordGroup><recordId>h</recordId><parentId>g</parentId>"
                          "</passwordGroup></passwordGroups><passwords><password><recordId>p</recordId><groupId>h</groupId>"
                          "<password>zz</password></password></passwords></command><command><type>11</type><id>1</id>"
                          "<checkText>00</checkText></command><command><type>13</type><id>0</id><statuses/></command>"),
        IPhoneFuzzWith(1, "<contact><title>T</title><note>a\r\nb</note><emails><email><type>w</type><value>v</value></email></emails>"
                          "<addresses><address><type>h</type><streets>s\nt</streets></address></addresses><dates><date><type>x</type>"
                          "<month>1</month><day>2</day></date></dates><phones><phone><type>m</type><number>1</number></phone></phones>"
                          "<IMs><IM><type>t</type><service>s</service><username>u</username></IM></IMs><urls><url><type>t</type>"
                          "<link>l</link></url></urls><dateCreated>" + FuzzStamp + "</dateCreated></contact>"),
        IPhoneFuzzWith(2, "<group><id>4</id><name>N</name></group>"),
        IPhoneFuzzWith(3, "<calendar><recordId>r</recordId><title>T</title><allowsContentModifications>0</allowsContentModifications>"
                          "<immutable>1</immutable><type>9</type><color><r>255</r><g>128</g><b>0</b></color></calendar>"),
        IPhoneFuzzWith(4, "<event><title>E</title><starts>" + FuzzStamp + "</starts><ends>" + FuzzStamp + "</ends><availability>300</availability>"
                          "<recurrenceRule><frequency>1</frequency><interval>2</interval><weekday weekNumber=\"1\">2</weekday>"
                          "<monthday>3</monthday><endDate><year>2027</year><month>1</month><day>1</day></endDate></recurrenceRule>"
                          "<alarm><absoluteDate>" + FuzzStamp + "</absoluteDate></alarm><alarm><relativeOffset>-60</relativeOffset></alarm>"
                          "<organizer><name>O</name><role>1</role><status>2</status><type>1</type></organizer></event>"),
    };
}

// Fragments for the mutations. The identifiers repeat those of the seeds (task a, list L, password
// group g, contact group 3), so a spliced reference can hit a record that exists. Others sit on
// edges: day 29 with month 2 of year 1 is no real date, 4294967296 is one more than 32 unsigned
// bits hold, and \xc3, \xe6\x97 and \xff are incomplete or invalid UTF-8. The entries are
// zero-terminated, so none can hold a raw zero byte.
const std::vector<const char*> IPhoneFuzzTokens = {
    "</command>", "<command>", "<type>1</type>", "<type>3</type>", "<type>4</type>", "<type>5</type>", "<type>7</type>", "<type>8</type>", "<type>10</type>", "<type>11</type>", "<type>13</type>", "<tasks>",
    "<parentId>a</parentId>", "<listId>L</listId>", "<groupId>g</groupId>", "<checkText>", "</checkText>",
    "<id>0</id>", "<id>1</id>", "<id>3</id>", "<contacts>", "</contacts>", "<groups>", "</groups>", "<calendars>", "<events>",
    "<statuses>", "<status>", "<opNum>1</opNum>", "<code>0</code>", "<recordId>", "</recordId>", "<groupID>3</groupID>",
    "<default/>", "<year>1</year>", "<month>2</month>", "<day>29</day>", "<day>31</day>", "<!DOCTYPE a>", "&amp;", "&#0;",
    "<![CDATA[x]]>", "\xc3", "\xe6\x97", "\xff", "-1", "4294967296", " ", "\r\n"};
} // namespace

// The exit code is whatever RunDriver returns. A failed check does not come back here, as it
// aborts the process.
int main(int argc, char** argv) {
    // Created first so that a Qt application object exists before the target builds its server on
    // the first input, and it outlives the whole run.
    QCoreApplication App(argc, argv);
    return vexafuzz::RunDriver(argc, argv, "iphone", IPhoneFuzzSeeds(), IPhoneFuzzTokens,
                               [](QByteArray& In, std::mt19937& Rng) {
                                   // In must hold at least its path byte. One call in eight puts a
                                   // random byte there, which can switch both the branch and the
                                   // chunk size; the other calls leave the path byte as it is. Of
                                   // the 256 values, 52 are divisible by 5 and lead to message
                                   // parsing, and 51 lead to each record kind.
                                   if (Rng() % 8 == 0) In[0] = char(Rng());
                               });
}
