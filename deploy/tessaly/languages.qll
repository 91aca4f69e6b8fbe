// The engine's own messages of the Tessaly setup in German and English, appended to its qel.lib; the block of
// the user's locale (LANG) is used, and a user whose language has no block gets the last one (English).
[German]
5   = "Laufzeitfehler bei der Installation: "
20  = Laufzeitfehler im Setup-Skript:
23  = Quillon-Assistent
116 = Setup abgebrochen
[English]
5   = "Runtime error in install: "
20  = Runtime error in setup script:
23  = Quillon Wizard
116 = Setup cancelled
