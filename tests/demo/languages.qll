// The engine's messages in English and two more languages, appended to the demo's qel.lib; the block of the
// user's locale (LANG) is used: LANG=de_DE.UTF-8 tests/demo/run build MODE=fail shows the German error text in
// the log. A user whose language has no block gets the last one, so English comes last.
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
[English]
5   = "Runtime error in install: "
20  = Runtime error in setup script:
23  = Quillon Wizard
116 = Setup cancelled
