// Our driver of the Android link's fuzz target, for builds without
// libFuzzer: the seeds, then a mutation batch from a fixed random seed for
// at most the given seconds (--seconds N, default 5) or --runs N inputs.
#include "testing/FuzzDriverLoop.h"

#include <QCoreApplication>

namespace {

QByteArray With(char Path, const QByteArray& Body) { return QByteArray(1, Path) + Body; }

std::vector<QByteArray> Seeds() {
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    return {
        With(0, decl + "<command><type>4</type><id>3</id><UUID>u</UUID><ClientID>7</ClientID><newContactsType/>"
                       "<NOW><year>2026</year><month>5</month><day>4</day><hour>3</hour><minute>2</minute></NOW></command>" +
                    decl + "<command><type>1</type><id>1</id><count>2</count><group><id>3</id><name>G</name></group>"
                           "<contact><id>1</id><contactId>5</contactId><firstName>A</firstName><groupID>3</groupID>"
                           "<emails><email><type>h</type><value>a@b</value></email></emails></contact></command>" +
                    decl + "<command><type>1</type><id>0</id><count>2</count><contact><id>2</id><contactId>6</contactId>"
                           "</contact></command>"),
        With(0, decl + "<command><type>5</type><id>0</id><count>1</count><calendar><id>c</id><color><r>1</r><g>2</g>"
                       "<b>3</b></color></calendar><event><id>e</id><calendarId>c</calendarId><starts><year>2026</year>"
                       "<month>2</month><day>3</day><hour>4</hour><minute>5</minute></starts><attendee><name>n</name>"
                       "<status>2</status></attendee></event></command>" +
                    decl + "<command><type>3</type><id>0</id><statuses><status><opNum>1</opNum><code>0</code>"
                           "<id>4</id></status></statuses></command><command><type>4</type><id>1</id></command>"),
        With(1, "<contact><id>9</id><title>T</title><addresses><address><type>w</type><streets>S\nT</streets>"
                "<formatted>F</formatted></address></addresses><thumbnail>AAEC</thumbnail><groupID>1</groupID>"
                "<IMs><IM><type>x</type><service>s</service><username>u</username></IM></IMs></contact>"),
        With(2, "<group><id>2</id><name>N</name><notes>a\rb</notes><systemId>Contacts</systemId></group>"),
        With(3, "<calendar><id>x</id><title>T</title><immutable>1</immutable><color><r>255</r><g>128</g><b>0</b></color></calendar>"),
        With(4, "<event><id>1</id><allDay>0</allDay><origId>o</origId><origTime><year>2026</year><month>1</month>"
                "<day>31</day></origTime><ends><year>2026</year><month>2</month><day>1</day><hour>23</hour></ends>"
                "<alarm><minutes>5</minutes><method>1</method></alarm><extProp><name>n</name><value>v</value></extProp></event>"),
        With(5, decl + "<command><type>25</type><id>0</id><count>2</count><attachments><attachment><id>1</id>"
                       "<filename>f</filename><data>AAEC</data></attachment><attachment><id>3</id><cid>c</cid>"
                       "<lastChanged>2024-05-10 12:00:00</lastChanged></attachment></attachments></command>" +
                    decl + "<command><type>17</type><id>0</id><categories><category><id>2</id><text>t</text>"
                           "<color>1:2:3</color></category></categories></command>" +
                    decl + "<command><type>19</type><id>0</id><statuses><status><opNum>1</opNum><code>0</code></status>"
                           "</statuses></command>" +
                    decl + "<command><type>20</type><id>0</id><types><type><id>4</id><name>n</name><section>2</section>"
                           "<parentId>-1</parentId></type></types></command>"),
        With(6, decl + "<command><type>11</type><id>0</id><checkText>00AA</checkText><types><type><id>1</id>"
                       "<isDate>1</isDate></type></types></command>" +
                    decl + "<command><type>11</type><id>0</id><checkText></checkText></command>" +
                    decl + "<command><type>8</type><id>0</id><types><type><id>5</id></type></types></command>"),
        With(5, decl + "<command><type>8</type><id>0</id><taskLists><taskList><id>1</id><title>L</title></taskList>"
                       "</taskLists><tasks><task><id>2</id><listId>1</listId><parentId>3</parentId><dueTime>2024-05-10"
                       "</dueTime><alertTime>2024-05-09 22:00:00</alertTime><repeatInfo><repeatType>9</repeatType>"
                       "<repeatEndType>x</repeatEndType><endTime>2024-06-01 00:00:00</endTime></repeatInfo>"
                       "<additionalFields><additionalField><id>7</id><type>4</type><value>v</value></additionalField>"
                       "</additionalFields><assigneeIDs>5,\"6 7\"</assigneeIDs></task><task><id>3</id><parentId>2"
                       "</parentId></task></tasks></command>" +
                    decl + "<command><type>14</type><id>0</id><noteTrees><noteTree><id>1</id></noteTree></noteTrees>"
                           "<notes><note><id>4</id><treeId>1</treeId><sheet><id>5</id><title>t</title><codedText>PHA+"
                           "</codedText><images><image><imageID>6</imageID><imageFilename>6.png</imageFilename>"
                           "<imageData>AAEC</imageData></image></images></sheet></note></notes><sheets><sheet><id>5</id>"
                           "<plainText>p</plainText><updated>2024-05-10 12:00:00</updated></sheet></sheets></command>" +
                    decl + "<command><type>16</type><id>0</id><statuses><status><opNum>2</opNum><code>0</code></status>"
                           "</statuses></command>"),
        With(6, decl + "<command><type>11</type><id>0</id><groups><group><id>1</id><name>g</name><passwordIDs>2"
                       "</passwordIDs></group></groups><passwords><password><id>2</id><title> t </title><username>00AA"
                       "</username><password>0A1B</password><notes>zz</notes></password></passwords></command>"),
        With(7, "<category><id>1</id><index>2</index><text>a\nb</text><color>10:20:30</color>"
                "<lastModified>2024-01-02 03:04:05</lastModified></category>"),
        With(8, "<type><id>1</id><name>n</name><isDate>1</isDate><section>3</section><parentId>9</parentId></type>"),
        With(9, "<type><id>2</id><name>due</name><isDate>0</isDate></type>"),
        With(10, "<type><id>3</id><name>pin</name><section>7</section></type>"),
        With(11, "<attachment><id>4</id><filename>f.png</filename><cid>x@y</cid><data>AAECAwQF\r\nBgc=</data></attachment>"),
        With(12, "<vexaEvent><id>5</id><index>1</index><repeating>1</repeating><idParent>4</idParent><subject>s</subject>"
                 "<starts>2024-05-10 10:00:00</starts><ends>2024-05-10 11:00:00</ends><priority>4</priority>"
                 "<categoryId>3</categoryId><reminderTime>2024-05-10 09:45:00</reminderTime><recurrence><recType>1"
                 "</recType><recStartDate>2024-05-10</recStartDate><recWeekMask>5</recWeekMask><recRange>1</recRange>"
                 "<recEndDate>2024-06-01</recEndDate></recurrence><attachmentIDs>1,2</attachmentIDs></vexaEvent>"),
        With(12, "<vexaEvent><id>6</id><allDay>1</allDay><starts>2024-05-10 00:00:00</starts><ends>2024-05-11 00:00:00"
                 "</ends></vexaEvent>"),
        With(13, "<group><id>7</id><name>g</name><parentId>7</parentId><contactIDs>1,\"2 3\"</contactIDs></group>"),
        With(14, "<contact><id>8</id><firstName>A</firstName><lastName>B</lastName><phones><phone><type>3</type>"
                 "<value>1</value></phone></phones><additionalFields><additionalField><type>2</type><value>v</value>"
                 "</additionalField></additionalFields><birthday>2000-01-02</birthday></contact>"),
        With(15, "<taskList><id>9</id><title>L</title><index>4</index><lastChanged>2024-05-10 12:00:00</lastChanged></taskList>"),
        With(16, "<task><id>10</id><listId>9</listId><parentId>10</parentId><startTime>2024-05-10 08:00:00</startTime>"
                 "<dueTime>2024-05-11</dueTime><completion>50</completion><repeatInfo><repeatType>2</repeatType>"
                 "<repeatEndType>1</repeatEndType><endTime>2024-09-01 00:00:00</endTime></repeatInfo>"
                 "<reminders><reminder>2024-05-10 07:00:00</reminder></reminders></task>"),
        With(17, "<group><id>11</id><name>p</name><parentId>2</parentId><passwordIDs>4,5</passwordIDs>"
                 "<lastModified>2024-05-10 12:00:00</lastModified></group>"),
        With(18, "<password><id>12</id><title> t </title><username>00AA</username><password>0A1B</password>"
                 "<url>11</url><notes>zz</notes><additionalFields><additionalField><type>1</type><value>x</value>"
                 "</additionalField></additionalFields></password>"),
        With(19, "<noteTree><id>13</id><title>T</title><index>0</index></noteTree>"),
        With(20, "<note><id>14</id><treeId>13</treeId><parentId>3</parentId><title>n</title><sheet><id>15</id>"
                 "<title>s</title><plainText>a\nb</plainText><codedText>PHA+</codedText><images><image><imageID>16"
                 "</imageID><imageFilename>16.png</imageFilename><imageData>AAEC</imageData></image></images></sheet>"
                 "</note>"),
    };
}

const std::vector<const char*> Tokens = {
    "<command>", "</command>", "<type>1</type>", "<type>3</type>", "<type>5</type>", "<id>1</id>", "<id>0</id>",
    "<contact>", "</contact>", "<group>", "</group>", "<event>", "</event>", "<calendar>", "</calendar>", "<status>",
    "</status>", "<count>", "</count>", "<month>13</month>", "<day>0</day>", "<newContactsType/>", "<!DOCTYPE a>",
    "&amp;", "&x;", "<![CDATA[", "]]>", "\xFF", "\xC3\xA9", "\xF0\x9F\x98\x80", "99999999999", "-1", "<!--", "-->",
    "<?pi x?>", "<a/>", "</", ">", "<", "<type>8</type>", "<type>11</type>", "<type>17</type>", "<type>25</type>",
    "<checkText>", "</checkText>", "<statuses>", "</statuses>", "<statuses/>", "<attachment>", "</attachment>",
    "<category>", "</category>", "<data>", "</data>", "<color>", "</color>", ":", "2024-13-01 00:00:00",
    "<type>14</type>", "<task>", "</task>", "<repeatInfo>", "</repeatInfo>", "<note>", "</note>", "<sheet>", "</sheet>",
    "<image>", "</image>", "<password>", "</password>", "<vexaEvent>", "</vexaEvent>", "<recurrence>",
    "</recurrence>", "<taskList>", "</taskList>", "<noteTree>", "</noteTree>", "<parentId>", "</parentId>",
    "<additionalField>", "</additionalField>"};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return vexafuzz::RunDriver(argc, argv, "android", Seeds(), Tokens);
}
