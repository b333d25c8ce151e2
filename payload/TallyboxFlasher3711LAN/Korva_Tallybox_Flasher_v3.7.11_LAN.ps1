# Korva Tally Box Flasher v3.7.11 LAN console script (to be written).
