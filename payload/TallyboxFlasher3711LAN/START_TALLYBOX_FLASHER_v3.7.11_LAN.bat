@echo off
cd /d "%~dp0"
powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0Korva_Tallybox_Flasher_v3.7.11_LAN.ps1"
pause
