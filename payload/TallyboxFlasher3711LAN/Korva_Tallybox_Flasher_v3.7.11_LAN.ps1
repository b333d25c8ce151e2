# Korva Tally Box Flasher v3.7.11 LAN - console flasher.
# Asks for port, board, network mode and pins, writes the firmware's
# config_generated.h, fetches arduino-cli into .\tools on first use and runs
# the same tool steps as the desktop tool, in the same folders: data and
# libraries under %LOCALAPPDATA%\Tallybox, downloads in .\kit. Without
# internet it flashes with what is installed or in the kit. Works on the
# folder it lies in.
# Every parameter is optional; without them the script asks for everything.
param(
    [string]$Port = "",
    [ValidateSet("esp8266", "esp32")]
    [string]$Board = "esp8266",
    [switch]$CustomPins,
    [ValidateSet("disabled", "w5500")]
    [string]$LAN = "disabled",
    [switch]$NoPrompt,
    [string]$RelayPin = "",
    [string]$CoinPin = "",
    [string]$SetupPin = "",
    [string]$InsertLedPin = "",
    [string]$PowerLedPin = "",
    [string]$BillPin = "",
    [string]$LanCSPin = "",
    [string]$LanSCKPin = "",
    [string]$LanMISOPin = "",
    [string]$LanMOSIPin = "",
    [string]$LanRSTPin = ""
)

$ErrorActionPreference = 'Stop'

$Root = $PSScriptRoot
$FwDir = Join-Path $Root 'firmware\Korva_Tallybox_NodeMCU'
$ConfigPath = Join-Path $FwDir 'config_generated.h'
$ToolsDir = Join-Path $Root 'tools'
$Cli = Join-Path $ToolsDir 'arduino-cli.exe'
$CliZip = Join-Path $ToolsDir 'arduino-cli.zip'
$Log = Join-Path $Root 'flash_log.txt'

# The tool's folders, the desktop tool's too: this program's own, apart from
# any Arduino IDE's, and short, as the ESP compilers fail on deep paths.
# Downloads (archives only) go to the kit, which travels with this folder.
$DataRoot = Join-Path $env:LOCALAPPDATA 'Tallybox'
$env:ARDUINO_DIRECTORIES_DATA = Join-Path $DataRoot 'data'
$env:ARDUINO_DIRECTORIES_USER = Join-Path $DataRoot 'user'
$KitDir = Join-Path $Root 'kit'
$KitIndexDir = Join-Path $KitDir 'index'
$env:ARDUINO_DIRECTORIES_DOWNLOADS = $KitDir

# The toolset, pinned as in the desktop tool: every PC builds the same
# firmware, and the kit's archives are found under the names these versions
# give them.
$CliVersion = '1.5.1'
$CoreVersions = @{ esp8266 = '3.1.2'; esp32 = '3.3.0' }
$EthernetRef = 'Ethernet@2.0.2'

# Where arduino-cli comes from: the pinned release's Windows zip. It is only
# unpacked when its SHA-256 equals the one the maker lists for it, or the one
# pinned in the environment variable TALLYBOX_CLI_SHA256.
$CliChecksumBase = 'https://downloads.arduino.cc/arduino-cli/'
$CliZipName = "arduino-cli_${CliVersion}_Windows_64bit.zip"
$CliUrl = $CliChecksumBase + $CliZipName

# Board-package indexes of the ESP8266 and ESP32 cores, one argument.
$BoardIndex = 'https://arduino.esp8266.com/stable/package_esp8266com_index.json,https://espressif.github.io/arduino-esp32/package_esp32_index.json'

function Say([string]$Message) {
    Write-Host $Message -ForegroundColor Cyan
}

function Warn([string]$Message) {
    Write-Host $Message -ForegroundColor Yellow
}

function Fail([string]$Message) {
    Write-Host $Message -ForegroundColor Red
    exit 1
}

# Quotes one argument for the tool's command line. Backslashes are literal
# except before a double quote, so a run of them in front of an inner quote
# or of the closing quote is doubled.
function Quote-Arg([string]$Arg) {
    if ($Arg -eq '') {
        return '""'
    }
    if ($Arg -notmatch '[\s"]') {
        return $Arg
    }
    $escaped = ($Arg -replace '(\\*)"', '$1$1\"') -replace '(\\+)$', '$1$1'
    return '"' + $escaped + '"'
}

# Runs the tool once and copies its output into the log and onto the
# console; returns the exit code and the output of both streams.
function Invoke-Step([string]$Exe, [string[]]$Arguments) {
    $argLine = (@($Arguments | ForEach-Object { Quote-Arg $_ })) -join ' '
    Add-Content -LiteralPath $Log -Value "`n--- $Exe $argLine ---" -Encoding UTF8
    Write-Host "RUN: $Exe $argLine" -ForegroundColor DarkCyan

    $id = [guid]::NewGuid().ToString('N')
    $outFile = Join-Path $Root ('arduino_stdout_' + $id + '.txt')
    $errFile = Join-Path $Root ('arduino_stderr_' + $id + '.txt')
    $p = Start-Process -FilePath $Exe -ArgumentList $argLine -NoNewWindow -Wait -PassThru `
        -RedirectStandardOutput $outFile -RedirectStandardError $errFile

    $outLines = @()
    if (Test-Path -LiteralPath $outFile) {
        $outLines = @(Get-Content -LiteralPath $outFile)
        if ($outLines.Count -gt 0) {
            Add-Content -LiteralPath $Log -Value $outLines -Encoding UTF8
            $outLines | ForEach-Object { Write-Host $_ }
        }
    }
    $errLines = @()
    if (Test-Path -LiteralPath $errFile) {
        $errLines = @(Get-Content -LiteralPath $errFile)
        if ($errLines.Count -gt 0) {
            Add-Content -LiteralPath $Log -Value $errLines -Encoding UTF8
            $errLines | ForEach-Object { Write-Host $_ }
        }
    }
    $combined = ($outLines -join "`n") + "`n" + ($errLines -join "`n")

    try { Remove-Item -LiteralPath $outFile -Force } catch { }
    try { Remove-Item -LiteralPath $errFile -Force } catch { }
    return @{ ExitCode = $p.ExitCode; Output = $combined }
}

# Runs one step and ends the script when the tool failed or printed an
# error. $IfNoIndex: when the board index could not be updated, the message
# a failure of this step ends with, as it then most likely lacks the
# internet ('' keeps the usual one).
function Run-Step([string]$Exe, [string[]]$Arguments, [string]$IfNoIndex) {
    $step = Invoke-Step $Exe $Arguments
    if ($step.ExitCode -ne 0) {
        if ($script:IndexFailed -and $IfNoIndex -ne '') {
            Fail $IfNoIndex
        }
        Fail "Command failed with exit code $($step.ExitCode). Check flash_log.txt"
    }
    if ($step.Output -match 'A fatal esptool\.py error occurred|could not open port|FileNotFoundError|Failed uploading|Error:|No such file or directory') {
        Fail "Arduino/esptool reported an error. Check flash_log.txt"
    }
}

# The index files the tool reads, which the kit keeps copies of: the tool
# installs an archive already in its downloads folder without internet, but
# only through an index that lists it.
function Test-IndexFile([string]$Name) {
    return ($Name -like '*index*.json') -or ($Name -like '*index*.json.sig')
}

# Puts the kit's index copies into a data folder that lacks them (a PC that
# never flashed).
function Copy-KitIndex {
    if (-not (Test-Path -LiteralPath $KitIndexDir)) {
        return
    }
    [System.IO.Directory]::CreateDirectory($env:ARDUINO_DIRECTORIES_DATA) | Out-Null
    foreach ($file in @(Get-ChildItem -LiteralPath $KitIndexDir -File)) {
        $target = Join-Path $env:ARDUINO_DIRECTORIES_DATA $file.Name
        if ((Test-IndexFile $file.Name) -and -not (Test-Path -LiteralPath $target)) {
            Copy-Item -LiteralPath $file.FullName -Destination $target
        }
    }
}

# Keeps copies of the data folder's index files in the kit.
function Save-KitIndex {
    if (-not (Test-Path -LiteralPath $env:ARDUINO_DIRECTORIES_DATA)) {
        return
    }
    [System.IO.Directory]::CreateDirectory($KitIndexDir) | Out-Null
    foreach ($file in @(Get-ChildItem -LiteralPath $env:ARDUINO_DIRECTORIES_DATA -File)) {
        if (Test-IndexFile $file.Name) {
            Copy-Item -LiteralPath $file.FullName -Destination (Join-Path $KitIndexDir $file.Name) -Force
        }
    }
}

# Asks with the current value in brackets; a blank answer keeps it.
function Read-Default([string]$Prompt, [string]$Default) {
    $answer = Read-Host "$Prompt [$Default]"
    if ([string]::IsNullOrWhiteSpace($answer)) {
        return $Default
    }
    return $answer.Trim()
}

# The words for no pin, as a label reads in upper case without blanks: the
# desktop tool's and the firmware's.
$NoPinWords = @('DISABLED', 'DISABLE', 'NONE', 'OFF', 'N/A', 'NA', '-')

# GPIO number of a pin label (D5, GPIO12, 12, Disabled); -1 means no pin.
# D0..D8 are the NodeMCU/WEMOS labels and map through the table on the
# ESP8266 only. A rest that is not a whole number stops the script.
function PinToGpio([string]$Pin, [string]$Board) {
    $p = "$Pin".ToUpperInvariant() -replace '\s', ''
    if ($p -eq '' -or $NoPinWords -contains $p) {
        return -1
    }
    if ($p.StartsWith('GPIO', [System.StringComparison]::Ordinal)) {
        return [int]$p.Substring(4)
    }
    if ($p.StartsWith('D', [System.StringComparison]::Ordinal)) {
        $n = [int]$p.Substring(1)
        $dLabels = @{ 0 = 16; 1 = 5; 2 = 4; 3 = 0; 4 = 2; 5 = 14; 6 = 12; 7 = 13; 8 = 15 }
        if ($Board -eq 'esp8266' -and $dLabels.ContainsKey($n)) {
            return $dLabels[$n]
        }
        return $n
    }
    return [int]$p
}

# What each board's GPIOs can do, as the desktop tool's board table has it:
# the GPIOs the chip has; those wired to its flash chip (using one stops the
# chip); those without output driver (never the relay, an LED or a bus
# output), without edge interrupt (never a pulse input) or without a pull-up
# a setup button can rely on (ESP8266 GPIO15 is pulled down on the boards,
# GPIO16 has none). The ESP8266's W5500 bus is its hardware SPI, fixed on
# GPIO14 (D5, SCK), 12 (D6, MISO) and 13 (D7, MOSI); the ESP32 takes the
# pins given. CS, and RST when set, are the given ones on both.
$BoardPins = @{
    esp8266 = @{
        Name = 'ESP8266'
        Gpios = @(0..16)
        FlashChip = @(6..11)
        InputOnly = @()
        NoInterrupt = @(16)
        NoPullUp = @(15, 16)
        FixedBus = [ordered]@{ SCK = 14; MISO = 12; MOSI = 13 }
        FixedBusLabels = 'D5/D6/D7'
    }
    esp32 = @{
        Name = 'ESP32'
        Gpios = @(0..19) + @(21..23) + @(25..27) + @(32..39)
        FlashChip = @(6..11)
        InputOnly = @(34..39)
        NoInterrupt = @()
        NoPullUp = @(34..39)
        FixedBus = [ordered]@{ }
        FixedBusLabels = ''
    }
}

# The eleven pins in the order of the parameters: how messages name each,
# what it does on the unit (output, pulse-input, button, bus-output,
# bus-input), whether the unit needs it, and the W5500 line it is.
$PinFields = @(
    @{ Role = 'relay'; Use = 'output'; Required = $true; Line = '' },
    @{ Role = 'coin'; Use = 'pulse-input'; Required = $true; Line = '' },
    @{ Role = 'setup'; Use = 'button'; Required = $false; Line = '' },
    @{ Role = 'insert LED'; Use = 'output'; Required = $false; Line = '' },
    @{ Role = 'power LED'; Use = 'output'; Required = $false; Line = '' },
    @{ Role = 'bill'; Use = 'pulse-input'; Required = $false; Line = '' },
    @{ Role = 'LAN CS'; Use = 'bus-output'; Required = $false; Line = 'CS' },
    @{ Role = 'LAN SCK'; Use = 'bus-output'; Required = $false; Line = 'SCK' },
    @{ Role = 'LAN MISO'; Use = 'bus-input'; Required = $false; Line = 'MISO' },
    @{ Role = 'LAN MOSI'; Use = 'bus-output'; Required = $false; Line = 'MOSI' },
    @{ Role = 'LAN RST'; Use = 'bus-output'; Required = $false; Line = 'RST' }
)

# What stands against a pin, in the desktop tool's words; {0} is the
# board's name or the bus line.
$PinProblemText = @{
    'not-a-gpio' = 'is not a GPIO of the {0}'
    'flash-chip' = 'is wired to the flash chip'
    'bus' = "is the W5500 bus's {0}"
    'input-only' = 'is input only'
    'no-interrupt' = 'has no interrupt for counting pulses'
    'no-pull-up' = 'has no pull-up for the setup button'
}

# "D5 (GPIO14)", or "GPIO14" when that is what was typed, or "Disabled".
function PinText([string]$Label, [int]$Gpio) {
    if ($Gpio -eq -1) {
        return 'Disabled'
    }
    $typed = "$Label".ToUpperInvariant() -replace '\s', ''
    if ($typed -eq "GPIO$Gpio") {
        return "GPIO$Gpio"
    }
    return "$typed (GPIO$Gpio)"
}

# The W5500's lines, line name to GPIO, with the pins given: the board's
# fixed SCK, MISO and MOSI or the given ones, then CS and RST; lines without
# a pin are left out. $Gpios holds the eleven pins in parameter order.
function Get-BusLines([string]$Board, [int[]]$Gpios) {
    $facts = $BoardPins[$Board]
    $bus = [ordered]@{}
    if ($facts.FixedBus.Count -gt 0) {
        foreach ($line in @($facts.FixedBus.Keys)) {
            $bus[$line] = $facts.FixedBus[$line]
        }
    } else {
        $bus['SCK'] = $Gpios[7]
        $bus['MISO'] = $Gpios[8]
        $bus['MOSI'] = $Gpios[9]
    }
    $bus['CS'] = $Gpios[6]
    $bus['RST'] = $Gpios[10]
    foreach ($line in @($bus.Keys)) {
        if ($bus[$line] -eq -1) {
            $bus.Remove($line)
        }
    }
    return $bus
}

# What stands against GPIO $Gpio for pin $Field (an index into $PinFields)
# on its own, as words of $PinProblemText, or '' when nothing does: the
# chip's GPIOs and what each can do, and for a unit pin in W5500 builds the
# bus lines in $Bus.
function Get-PinFault([string]$Board, [string]$Network, [int]$Field, [int]$Gpio, $Bus) {
    $facts = $BoardPins[$Board]
    $use = $PinFields[$Field].Use
    if ($facts.Gpios -notcontains $Gpio) {
        return ($PinProblemText['not-a-gpio'] -f $facts.Name)
    }
    if ($facts.FlashChip -contains $Gpio) {
        return $PinProblemText['flash-chip']
    }
    if ($Network -eq 'w5500' -and $Field -lt 6) {
        foreach ($line in @($Bus.Keys)) {
            if ($Bus[$line] -eq $Gpio) {
                return ($PinProblemText['bus'] -f $line)
            }
        }
    }
    if (($use -eq 'output' -or $use -eq 'bus-output') -and $facts.InputOnly -contains $Gpio) {
        return $PinProblemText['input-only']
    }
    if ($use -eq 'pulse-input' -and $facts.NoInterrupt -contains $Gpio) {
        return $PinProblemText['no-interrupt']
    }
    if ($use -eq 'button' -and $facts.NoPullUp -contains $Gpio) {
        return $PinProblemText['no-pull-up']
    }
    return ''
}

# The first reason the pins cannot work on the board, as the desktop tool
# words it, or '' when they can. $Labels and $Gpios hold the eleven pins in
# parameter order. With the W5500: its SCK, MISO and MOSI on the fixed bus
# where the board has one, each of its pins usable for its line, no two
# lines on one pin. Then the unit pins: relay and coin set, each usable for
# what it does, and no GPIO used twice.
function Get-PinProblem([string]$Board, [string]$Network, [string[]]$Labels, [int[]]$Gpios) {
    $facts = $BoardPins[$Board]
    if ($Network -eq 'w5500') {
        $i = 7
        foreach ($line in @($facts.FixedBus.Keys)) {
            if ($Gpios[$i] -ne $facts.FixedBus[$line]) {
                return "invalid $($PinFields[$i].Role) pin: $(PinText $Labels[$i] $Gpios[$i]) cannot be ${line}: the $($facts.Name)'s W5500 bus is fixed on $($facts.FixedBusLabels)"
            }
            $i++
        }
        for ($i = 6; $i -lt 11; $i++) {
            if ($Gpios[$i] -eq -1) {
                continue
            }
            $fault = Get-PinFault $Board $Network $i $Gpios[$i] $null
            if ($fault -ne '') {
                return "invalid $($PinFields[$i].Role) pin: $(PinText $Labels[$i] $Gpios[$i]) $fault"
            }
        }
        $lanBus = Get-BusLines $Board $Gpios
        for ($i = 6; $i -lt 11; $i++) {
            if ($Gpios[$i] -eq -1) {
                continue
            }
            foreach ($line in @($lanBus.Keys)) {
                if ($lanBus[$line] -eq $Gpios[$i] -and $line -ne $PinFields[$i].Line) {
                    return "invalid $($PinFields[$i].Role) pin: $(PinText $Labels[$i] $Gpios[$i]) is the W5500 bus's $line"
                }
            }
        }
    }
    $bus = Get-BusLines $Board $Gpios
    for ($i = 0; $i -lt 6; $i++) {
        $role = $PinFields[$i].Role
        if ($Gpios[$i] -eq -1) {
            if ($PinFields[$i].Required) {
                return "invalid $role pin: Disabled, but the unit needs a $role pin"
            }
            continue
        }
        $fault = Get-PinFault $Board $Network $i $Gpios[$i] $bus
        if ($fault -ne '') {
            return "invalid $role pin: $(PinText $Labels[$i] $Gpios[$i]) $fault"
        }
    }
    for ($i = 0; $i -lt 6; $i++) {
        for ($j = 0; $j -lt $i; $j++) {
            if ($Gpios[$i] -ne -1 -and $Gpios[$i] -eq $Gpios[$j]) {
                return "invalid $($PinFields[$i].Role) pin: $(PinText $Labels[$i] $Gpios[$i]) is the $($PinFields[$j].Role) pin too"
            }
        }
    }
    return ''
}

# Writes config_generated.h (23 lines, LF line ends) for the sketch.
function Write-Config([string]$Board, [int]$Relay, [int]$Coin, [int]$Setup, [int]$InsertLed, [int]$PowerLed, [int]$Bill,
                      [string]$Network, [int]$CS, [int]$SCK, [int]$MISO, [int]$MOSI, [int]$RST) {
    if ($Board -eq 'esp32') {
        $model = 'ESP32 38-pin'
        $short = 'ESP32'
    } else {
        $model = 'ESP8266 / WEMOS'
        $short = 'ESP8266'
    }
    if ($Network -eq 'w5500') { $lanMode = 1 } else { $lanMode = 0 }
    $lines = @(
        '// Generated by Korva Tally Box Flasher v3.7.11 LAN.',
        '// Pin numbers are GPIO numbers, not printed board labels.',
        "#define KORVA_BOARD_MODEL `"$model`"",
        "#define KORVA_BOARD_SHORT `"$short`"",
        "#define KORVA_PULSE_PIN $Coin",
        "#define KORVA_RELAY_PIN $Relay",
        "#define KORVA_SETUP_PIN $Setup",
        "#define KORVA_INSERT_LED_PIN $InsertLed",
        "#define KORVA_POWER_LED_PIN $PowerLed",
        "#define KORVA_BILL_PIN $Bill",
        '#define KORVA_RELAY_ACTIVE_LOW 0',
        '#define KORVA_PULSE_ACTIVE_LOW 1',
        '#define KORVA_LED_ACTIVE_LOW 0',
        '#define KORVA_PULSE_DEBOUNCE_MS 70',
        '#define KORVA_STATUS_POLL_MS 1500',
        '#define KORVA_SERIAL_BAUD 115200',
        '#define KORVA_FLASH_TOKEN "v3.7.11-lan-package-default"',
        "#define KORVA_LAN_MODE $lanMode",
        "#define KORVA_LAN_SPI_CS $CS",
        "#define KORVA_LAN_SPI_SCK $SCK",
        "#define KORVA_LAN_SPI_MISO $MISO",
        "#define KORVA_LAN_SPI_MOSI $MOSI",
        "#define KORVA_LAN_SPI_RST $RST"
    )
    [System.IO.File]::WriteAllText($ConfigPath, (($lines -join "`n") + "`n"), [System.Text.Encoding]::ASCII)
}

Clear-Host
Write-Host '============================================' -ForegroundColor Green
Write-Host ' Korva Tally Box Flasher v3.7.11 LAN' -ForegroundColor Green
Write-Host ' ESP32/ESP8266 WiFi + optional W5500 LAN' -ForegroundColor Green
Write-Host '============================================' -ForegroundColor Green
Write-Host ""
Warn "WiFi setup AP is preserved after reflash. If no saved WiFi/LAN works, KORVA-TALLYBOX setup WiFi will appear."
Warn "Default is WiFi only. LAN is optional and disabled unless selected."
Write-Host ""

if (-not (Test-Path -LiteralPath $FwDir -PathType Container)) {
    Fail "Firmware folder missing: $FwDir"
}

# Serial port
if ([string]::IsNullOrWhiteSpace($Port) -and -not $NoPrompt) {
    Say "Available COM ports:"
    try {
        [System.IO.Ports.SerialPort]::GetPortNames() | Sort-Object | ForEach-Object { Write-Host "  $_" }
    } catch { }
    $Port = Read-Host "Enter ESP COM port, example COM5"
}
if ([string]::IsNullOrWhiteSpace($Port)) {
    Fail "Missing COM port"
}
$Port = $Port.Trim().ToUpperInvariant()
if ($Port -match '^[0-9]+$') {
    $Port = "COM$Port"
}
if ($Port -notmatch '^COM[0-9]+$') {
    Warn "Port should look like COM3. Current value: $Port"
}

# Board and its default pins
if (-not $PSBoundParameters.ContainsKey('Board') -and -not $NoPrompt) {
    $answer = Read-Host "Board type: 1=ESP8266/WEMOS, 2=ESP32 38-pin [1]"
    if ("$answer".Trim() -eq '2') { $Board = 'esp32' } else { $Board = 'esp8266' }
}
if ($Board -eq 'esp32') {
    $BoardCore = 'esp32:esp32'
    $Fqbn = 'esp32:esp32:esp32'
    $pins = [ordered]@{
        RelayPin = 'GPIO12'; CoinPin = 'GPIO13'; SetupPin = 'GPIO4'
        InsertLedPin = 'GPIO5'; PowerLedPin = 'GPIO18'; BillPin = 'GPIO16'
        LanCSPin = 'GPIO5'; LanSCKPin = 'GPIO18'; LanMISOPin = 'GPIO19'; LanMOSIPin = 'GPIO23'; LanRSTPin = 'Disabled'
    }
    # With the W5500 the LEDs move off its CS (GPIO5) and SCK (GPIO18).
    $lanDefaults = [ordered]@{ InsertLedPin = 'GPIO25'; PowerLedPin = 'GPIO26' }
} else {
    $BoardCore = 'esp8266:esp8266'
    $Fqbn = 'esp8266:esp8266:nodemcuv2'
    $pins = [ordered]@{
        RelayPin = 'D5'; CoinPin = 'D6'; SetupPin = 'Disabled'
        InsertLedPin = 'D3'; PowerLedPin = 'D4'; BillPin = 'Disabled'
        LanCSPin = 'D8'; LanSCKPin = 'D5'; LanMISOPin = 'D6'; LanMOSIPin = 'D7'; LanRSTPin = 'Disabled'
    }
    # With the W5500 relay and coin move off its SCK (D5) and MISO (D6).
    $lanDefaults = [ordered]@{ RelayPin = 'D1'; CoinPin = 'D2' }
}
foreach ($name in @($pins.Keys)) {
    if (-not [string]::IsNullOrWhiteSpace($PSBoundParameters[$name])) {
        $pins[$name] = $PSBoundParameters[$name]
    }
}

# Network mode
if (-not $PSBoundParameters.ContainsKey('LAN') -and -not $NoPrompt) {
    Write-Host ""
    $answer = Read-Host "LAN support: 0=Disabled/WiFi only, 1=W5500 SPI LAN [0]"
    if ("$answer".Trim() -eq '1') { $LAN = 'w5500' } else { $LAN = 'disabled' }
}
$UseW5500 = ($LAN -eq 'w5500')
# A pin given on the command line stays where it was given.
if ($UseW5500) {
    foreach ($name in @($lanDefaults.Keys)) {
        if ([string]::IsNullOrWhiteSpace($PSBoundParameters[$name])) {
            $pins[$name] = $lanDefaults[$name]
        }
    }
}

Write-Host ""
Warn "Default official Tally Box pinout will be used unless custom pins are selected. Admin GPIO Selector can still change pins later."
$custom = [bool]$CustomPins
if ($UseW5500) {
    Warn "W5500 uses SPI pins; unit pins must keep off them. LAN defaults: ESP8266 relay D1, coin D2; ESP32 insert LED GPIO25, power LED GPIO26."
    $custom = $true
}

# Pins
if (-not $custom -and -not $NoPrompt) {
    $answer = Read-Host "Set custom initial pins now? y/N"
    $custom = ("$answer".Trim() -eq 'y')
}
if ($custom -and -not $NoPrompt) {
    $pins.RelayPin = Read-Default "Relay pin" $pins.RelayPin
    $pins.CoinPin = Read-Default "Coin-in pin" $pins.CoinPin
    $pins.SetupPin = Read-Default "Setup button pin or Disabled" $pins.SetupPin
    $pins.InsertLedPin = Read-Default "Insert LED pin" $pins.InsertLedPin
    $pins.PowerLedPin = Read-Default "Power LED pin" $pins.PowerLedPin
    $pins.BillPin = Read-Default "Bill-in pin or Disabled" $pins.BillPin
}
if ($UseW5500 -and -not $NoPrompt) {
    Write-Host ""
    Say "W5500 SPI LAN pin setup"
    $pins.LanCSPin = Read-Default "W5500 CS pin" $pins.LanCSPin
    $pins.LanSCKPin = Read-Default "W5500 SCK pin" $pins.LanSCKPin
    $pins.LanMISOPin = Read-Default "W5500 MISO pin" $pins.LanMISOPin
    $pins.LanMOSIPin = Read-Default "W5500 MOSI pin" $pins.LanMOSIPin
    $pins.LanRSTPin = Read-Default "W5500 RST pin or Disabled" $pins.LanRSTPin
}

$relay = PinToGpio $pins.RelayPin $Board
$coin = PinToGpio $pins.CoinPin $Board
$setup = PinToGpio $pins.SetupPin $Board
$insert = PinToGpio $pins.InsertLedPin $Board
$power = PinToGpio $pins.PowerLedPin $Board
$bill = PinToGpio $pins.BillPin $Board
$lanCS = PinToGpio $pins.LanCSPin $Board
$lanSCK = PinToGpio $pins.LanSCKPin $Board
$lanMISO = PinToGpio $pins.LanMISOPin $Board
$lanMOSI = PinToGpio $pins.LanMOSIPin $Board
$lanRST = PinToGpio $pins.LanRSTPin $Board
$problem = Get-PinProblem $Board $LAN @($pins.Values) @($relay, $coin, $setup, $insert, $power, $bill, $lanCS, $lanSCK, $lanMISO, $lanMOSI, $lanRST)
if ($problem -ne '') {
    Fail $problem
}
Write-Config $Board $relay $coin $setup $insert $power $bill $LAN $lanCS $lanSCK $lanMISO $lanMOSI $lanRST

Write-Host ""
Say "Board: $Board"
Say "COM: $Port"
Say "Network: $LAN"
Say "Initial GPIO: relay=$relay coin=$coin setup=$setup insert_led=$insert power_led=$power bill=$bill"
if ($UseW5500) {
    Say "W5500 GPIO: cs=$lanCS sck=$lanSCK miso=$lanMISO mosi=$lanMOSI rst=$lanRST"
}

# arduino-cli, fetched once into .\tools
if (-not (Test-Path -LiteralPath $ToolsDir)) {
    [System.IO.Directory]::CreateDirectory($ToolsDir) | Out-Null
}
if (-not (Test-Path -LiteralPath $Cli)) {
    Say "Downloading Arduino CLI..."
    [Net.ServicePointManager]::SecurityProtocol = [Net.ServicePointManager]::SecurityProtocol -bor [Net.SecurityProtocolType]::Tls12
    $ProgressPreference = 'SilentlyContinue'
    Invoke-WebRequest -Uri $CliUrl -OutFile $CliZip -UseBasicParsing

    $expected = "$env:TALLYBOX_CLI_SHA256".Trim().ToLowerInvariant()
    $source = 'TALLYBOX_CLI_SHA256'
    if ($expected -eq '') {
        try {
            $zipName = $CliZipName
            $listUrl = $CliChecksumBase + $CliVersion + '-checksums.txt'
            $source = "$zipName in $listUrl"
            $list = (Invoke-WebRequest -Uri $listUrl -UseBasicParsing).Content
            if ($list -is [byte[]]) {
                $list = [System.Text.Encoding]::ASCII.GetString($list)
            }
            foreach ($line in ($list -split "`n")) {
                $fields = $line.Trim() -split '\s+'
                if ($fields.Count -eq 2 -and $fields[1] -eq $zipName -and $fields[0] -match '^[0-9a-fA-F]{64}$') {
                    $expected = $fields[0].ToLowerInvariant()
                }
            }
        } catch {
            $source = "the checksum list could not be read: $($_.Exception.Message)"
        }
    }
    $actual = (Get-FileHash -LiteralPath $CliZip -Algorithm SHA256).Hash.ToLowerInvariant()
    if ($expected -eq '') {
        Fail "Arduino CLI archive not unpacked: its SHA-256 is $actual, expected digest: none ($source)"
    }
    if ($actual -ne $expected) {
        Fail "Arduino CLI archive not unpacked: its SHA-256 is $actual, expected $expected ($source)"
    }
    Expand-Archive -LiteralPath $CliZip -DestinationPath $ToolsDir -Force
    # The release it was fetched as, which the desktop tool reads too.
    Set-Content -LiteralPath (Join-Path $ToolsDir 'arduino-cli.version') -Value $CliVersion -Encoding ASCII
}
if (-not (Test-Path -LiteralPath $Cli)) {
    Fail "arduino-cli.exe not found after download"
}

# Each run's log holds that run's tool steps only.
if (Test-Path -LiteralPath $Log) {
    try { Remove-Item -LiteralPath $Log -Force } catch { }
}

# Without internet the index update fails; the flash goes on with what is
# installed on this PC or in the kit.
Copy-KitIndex
Say "Preparing Arduino core..."
$index = Invoke-Step $Cli @('core', 'update-index', '--additional-urls', $BoardIndex)
$script:IndexFailed = $index.ExitCode -ne 0
if ($script:IndexFailed) {
    Warn "The board index could not be updated (no internet connection?): the versions installed on this PC are used"
} else {
    Save-KitIndex
}
$coreName = 'ESP8266'
if ($Board -eq 'esp32') {
    $coreName = 'ESP32'
}
Run-Step $Cli @('core', 'install', "$BoardCore@$($CoreVersions[$Board])", '--additional-urls', $BoardIndex) "No internet connection, and the $coreName core is not installed on this PC: connect it once, or bring a kit (see README)"
if ($UseW5500) {
    Say "Installing Arduino Ethernet library for W5500..."
    Run-Step $Cli @('lib', 'install', $EthernetRef) 'No internet connection, and the Ethernet library is not installed on this PC: connect it once, or bring a kit (see README)'
    if (-not $script:IndexFailed) {
        Save-KitIndex
    }
}
Say "Compiling firmware..."
Run-Step $Cli @('compile', '--fqbn', $Fqbn, $FwDir, '--additional-urls', $BoardIndex) ''
Say "Uploading firmware to $Port..."
Run-Step $Cli @('upload', '-p', $Port, '--fqbn', $Fqbn, $FwDir, '--additional-urls', $BoardIndex) ''

Write-Host ""
Write-Host "FLASH COMPLETE" -ForegroundColor Green
Write-Host "WiFi setup AP is preserved. If no saved WiFi/LAN works, connect to KORVA-TALLYBOX setup WiFi and configure." -ForegroundColor Green
Write-Host "Log saved to: $Log"
if (-not $NoPrompt) {
    Read-Host "Press Enter to close" | Out-Null
}
