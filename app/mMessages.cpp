/*
 * Holds the program's German message texts in one read-only hash keyed by number. HasMessage tells
 * whether a number is known and MessageTableText returns its text; cuFwErrEventSink::GetResource
 * calls them in that order, because an empty result alone does not say that the number is unknown.
 * The texts are handed out with their placeholders, so they have to be filled before a user sees
 * them.
 */
#include "mMessages.h"

#include <QHash>

namespace qbx {

namespace {

// Built on the first call and kept until the process ends, so the reference stays valid for the
// callers below. C++ guards that first call against a second thread, and because the hash is
// const, a lookup cannot add an entry by accident.
const QHash<int, QString>& Table()
{
    // Numbers must differ, since the hash keeps one text for each. The count and order of the "##"
    // marks have to match the values passed by the code that shows the text, so change both
    // together. Number 139 takes three: filled with Quillbox, qbx and qbx it reads "Quillbox
    // Datendateien (*.qbx)|*.qbx". Its "|" is what a file dialog filter is split at and must stay.
    // "@@@@" is two breaks and so leaves a blank line.
    static const QHash<int, QString> table{
        {101, QStringLiteral("Fehler beim Erstellen der Initialisierungsdatei.")},
        {102, QStringLiteral("Das Programm kann nicht gestartet werden.")},
        {103,
         QStringLiteral("Der Pfad-Eintrag der Datendatei fehlt in der Initialisierungsdatei.")},
        {104, QStringLiteral("Es wird eine neue Datendatei im Programmverzeichnis erstellt.")},
        {105, QStringLiteral("Fehler beim Ändern der Initialisierungsdatei.")},
        {106, QStringLiteral("Es wird eine Datendatei im Programmverzeichnis erstellt.")},
        {107,
         QStringLiteral("Die zuletzt genutzte Datendatei '##' ist nicht vorhanden.@@@@Soll der "
                        "Eintrag aus der Liste der zuletzt geladenen Dateien gelöscht werden?")},
        {108, QStringLiteral("Es wird die im Programmverzeichnis gefundene Datendatei genutzt.")},
        {109,
         QStringLiteral(
             "Bitte geben Sie ein Kennwort ein, mit dem Sie Ihre Daten verschlüsseln wollen.")},
        {110, QStringLiteral(
                  "Ohne Eingabe eines Kennwortes kann das Programm nicht gestartet werden..")},
        {111, QStringLiteral("Ohne Kennwort kann das Programm nicht gestartet werden.")},
        {112, QStringLiteral("Das eingegebene Kennwort ist falsch.@@Beachten Sie, dass Groß- und "
                             "Kleinschreibung unterschieden wird. ")},
        {113, QStringLiteral(
                  "Die Datendatei ''##' kann mit dem eingegebenen Kennwort nicht entschlüsselt "
                  "werden.@@Möchten Sie es mit einem anderen Kennwort versuchen?")},
        {114, QStringLiteral("Es ist der Fehler ## aufgetreten.")},
        {115, QStringLiteral("Möchten Sie die Änderungen an der aktuellen Datendatei speichern?")},
        {116, QStringLiteral(
                  "Es gibt bereits einen Betreff namens '##'. @@Der Betreff muss eindeutig sein.")},
        {117, QStringLiteral("Aktuelle Datendatei überschreiben?")},
        {118,
         QStringLiteral("Die letzten Änderungen müssen zuerst gespeichert werden.@@Fortfahren?")},
        {119,
         QStringLiteral(
             "Bitte geben Sie Ihr Kennwort ein, um die gespeicherten Daten zu entschlüsseln.")},
        {120, QStringLiteral("Alle Änderungen am aktuellen Datensatz zurücknehmen?")},
        {121, QStringLiteral("Möchten Sie den Eintrag '##' wirklich löschen?")},
        {122, QStringLiteral("Bitte wählen Sie den Menüpunkt 'Speichern', um die aktuelle Datei zu "
                             "überschreiben.")},
        {123, QStringLiteral("Diese Datei ist bereits geöffnet.")},
        {124, QStringLiteral("Das Kennwort darf maximal 100 Zeichen lang sein.")},
        {125, QStringLiteral("Das Kennwort entspricht dem bisherigen.")},
        {126,
         QStringLiteral("Die Kennwortwiederholung entspricht nicht dem angegebenen Kennwort.")},
        {127, QStringLiteral("Sie können in dieses Feld einen beliebigen Text eingeben.@@Wählen "
                             "Sie den Menüpunkt <Bearbeiten/Betreffzeile ändern>, um die "
                             "Überschrift dieses ersten Eintrages zu ändern.")},
        {128, QStringLiteral("Bitte geben Sie eine neue Betreffzeile ein.")},
        {129, QStringLiteral("Diese Aktion kann nicht rückgängig gemacht werden!")},
        {130,
         QStringLiteral(
             "Es läuft bereits eine Instanz von ##.@@@@Dieses Programm kann nicht mehrmals "
             "gestartet werden. Bitte aktivieren Sie die laufende Instanz in der Taskleiste.")},
        {131,
         QStringLiteral(
             "Der letzte Datensatz kann nicht gelöscht werden. Ändern Sie stattdessen die Daten.")},
        {132, QStringLiteral("Bitte geben Sie die Betreffzeile für den neuen Eintrag ein.")},
        {133, QStringLiteral("Sie können keine eckigen Klammern verwenden. Diese Zeichen sind "
                             "reserviert. Bitte korrigieren Sie Ihre Eingabe entsprechend.")},
        {134, QStringLiteral("Bitte geben Sie das neue Kennwort ein.")},
        {135, QStringLiteral("Das Verschlüsselungskennwort wurde geändert.@@@@Beachten Sie, dass "
                             "die Änderung erst wirksam wird, wenn Sie die Daten speichern.")},
        {136, QStringLiteral("Daten wurden geändert. Möchten Sie die Änderungen speichern?")},
        {137, QStringLiteral("Im Klartext speichern als ...")},
        {138, QStringLiteral("Unverschlüsselte Datendatei öffnen")},
        {139, QStringLiteral("## Datendateien (*.##)|*.##")},
        {140, QStringLiteral("Speichern unter ...")},
        {141, QStringLiteral(
                  "Sie haben eine unverschlüsselte Datei geladen.@@Wenn Sie diese speichern, wird "
                  "sie mit dem aktuellen Kennwort verschlüsselt.@@Möchten Sie fortfahren?")},
        {142, QStringLiteral("Datendatei öffnen")},
        {143, QStringLiteral("Neuer Eintrag")},
        {144, QStringLiteral("Neue Datendatei")},
        {145, QStringLiteral(
                  "Die in der Kommandozeile angegebene Datendatei '##' ist nicht vorhanden.")},
        {146, QStringLiteral("Die Datei '##' existiert nicht.@@@@Soll der Eintrag aus der Liste "
                             "der zuletzt geladenen Dateien gelöscht werden?")},
        {147, QStringLiteral("Die Datei '##' ist bereits ausgewählt.")},
        {148, QStringLiteral("Beim Verschlüsseln der Daten ist ein schwerwiegendes Problem "
                             "aufgetreten, so dass sie nicht gespeichert werden können.@@Versuchen "
                             "Sie, den Text leicht abzuändern und dann erneut zu speichern.")},
        {149, QStringLiteral("Datei öffnen")},
        {150, QStringLiteral("Wählen Sie die Schriftart")},
        {151, QStringLiteral("für die Betreffliste")},
        {152, QStringLiteral("für das Textfeld")},
    };
    return table;
}

} // namespace

// Looks the number up instead of comparing it with FirstMessage and LastMessage, so a gap in the
// table would also be answered correctly. A new text numbered 153 is found at once, but
// LastMessage has to be raised by hand.
bool HasMessage(int lResID)
{
    return Table().contains(lResID);
}

// An unknown number such as 100 gives a null string, which also counts as empty, and raises
// nothing; ask HasMessage first where the difference matters.
QString MessageTableText(int lResID)
{
    // The caller gets its own string: Qt shares the characters until one side changes them, so
    // filling the placeholders in the result leaves the table as it was.
    return Table().value(lResID);
}

} // namespace qbx
