// The engine's messages in two more languages, appended to the demo's qel.lib; the block of the user's locale
// (LANG) is used: LANG=de_DE.UTF-8 tests/demo/run build MODE=fail shows the German error text in the log.
[German]
5   = "Laufzeitfehler bei der Installation: "
20  = Laufzeitfehler im Setup-Skript:
23  = Quillon-Assistent
116 = Setup abgebrochen
[French]
5   = "Erreur d'exécution pendant l'installation : "
20  = Erreur d'exécution dans le script d'installation :
23  = Assistant Quillon
116 = Installation annulée
