<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>About</name>
    <message>
        <location filename="../ui/About.ui" line="6"/>
        <source>About Ventaro</source>
        <translation>Informazioni su Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/About.ui" line="25"/>
        <source>Fan control for Intel Macs running Linux</source>
        <translation>Controllo delle ventole per Mac Intel con Linux</translation>
    </message>
</context>
<context>
    <name>AuthPanel</name>
    <message>
        <location filename="../ui/AuthPanel.ui" line="6"/>
        <source>Authentication Required</source>
        <translation>Autenticazione richiesta</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="13"/>
        <source>Changing the fan speeds needs an administrator. Type the name and password of an administrator account.</source>
        <translation>Per cambiare la velocità delle ventole serve un amministratore. Inserisci nome e password di un account amministratore.</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="22"/>
        <source>Name:</source>
        <translation>Nome:</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="31"/>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="44"/>
        <source>Invalid name or password. Please try again.</source>
        <translation>Nome o password non validi. Riprova.</translation>
    </message>
</context>
<context>
    <name>Donate</name>
    <message>
        <location filename="../ui/Donate.ui" line="6"/>
        <source>Support Ventaro</source>
        <translation>Sostieni Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/Donate.ui" line="12"/>
        <source>Ventaro is free software. If it keeps your Mac cool, please consider a small donation to support its development.</source>
        <translation>Ventaro è software libero. Se tiene fresco il tuo Mac, considera una piccola donazione per sostenerne lo sviluppo.</translation>
    </message>
    <message>
        <location filename="../ui/Donate.ui" line="26"/>
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <location filename="../ui/Donate.ui" line="32"/>
        <source>Donate…</source>
        <translation>Dona…</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../ui/MainWindow.ui" line="9"/>
        <source>Ventaro - Manual Mode</source>
        <translation>Ventaro - Modalità manuale</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="23"/>
        <source>Fan 1</source>
        <translation>Ventola 1</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="28"/>
        <location filename="../ui/MainWindow.ui" line="81"/>
        <source>Current speed:</source>
        <translation>Velocità attuale:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="39"/>
        <location filename="../ui/MainWindow.ui" line="92"/>
        <source>Share of maximum:</source>
        <translation>Quota del massimo:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="51"/>
        <location filename="../ui/MainWindow.ui" line="104"/>
        <source>Minimum speed:</source>
        <translation>Velocità minima:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="59"/>
        <source>Lowest speed the first fan may turn at</source>
        <translation>Velocità più bassa della prima ventola</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="64"/>
        <location filename="../ui/MainWindow.ui" line="117"/>
        <source> rpm</source>
        <comment>unit after a fan speed</comment>
        <translation> giri/min</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="76"/>
        <source>Fan 2</source>
        <translation>Ventola 2</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="112"/>
        <source>Lowest speed the second fan may turn at</source>
        <translation>Velocità più bassa della seconda ventola</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="131"/>
        <source>CPU temperature</source>
        <translation>Temperatura della CPU</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="154"/>
        <source>Same speed for both fans</source>
        <translation>Stessa velocità per entrambe le ventole</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="165"/>
        <source>Apply</source>
        <translation>Applica</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="166"/>
        <source>Set the fans&apos; minimum speeds to the values above</source>
        <translation>Imposta le velocità minime delle ventole ai valori indicati</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="182"/>
        <source>Temperature band</source>
        <translation>Intervallo di temperatura</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="187"/>
        <source>Idle temperature:</source>
        <translation>Temperatura a riposo:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="196"/>
        <source>Below this temperature the fans stay at their lowest speed</source>
        <translation>Sotto questa temperatura le ventole restano alla velocità più bassa</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="201"/>
        <source>Maximum temperature:</source>
        <translation>Temperatura massima:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="210"/>
        <source>At this temperature the fans reach their highest speed</source>
        <translation>A questa temperatura le ventole raggiungono la velocità massima</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="215"/>
        <source>Limit fan noise</source>
        <translation>Limita il rumore delle ventole</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="216"/>
        <source>Keep the fans below 3500 rpm unless the CPU runs hotter than 75 °C</source>
        <translation>Tiene le ventole sotto i 3500 giri/min se la CPU non supera i 75 °C</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="225"/>
        <source>Current state</source>
        <translation>Stato attuale</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="230"/>
        <source>Fan 1:</source>
        <translation>Ventola 1:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="240"/>
        <source>Fan 2:</source>
        <translation>Ventola 2:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="250"/>
        <source>CPU temperature:</source>
        <translation>Temperatura della CPU:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="260"/>
        <source>Target speed:</source>
        <translation>Velocità obiettivo:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="280"/>
        <source>Start</source>
        <translation>Avvia</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="281"/>
        <source>Start or stop automatic fan control</source>
        <translation>Avvia o ferma il controllo automatico delle ventole</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="293"/>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="299"/>
        <source>&amp;Mode</source>
        <translation>&amp;Modalità</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="304"/>
        <source>&amp;Window</source>
        <translation>Fi&amp;nestra</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="308"/>
        <source>&amp;Help</source>
        <translation>&amp;Aiuto</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="318"/>
        <source>&amp;Preferences…</source>
        <translation>&amp;Preferenze…</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="323"/>
        <source>&amp;Quit</source>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="328"/>
        <source>&amp;Manual</source>
        <translation>&amp;Manuale</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="332"/>
        <source>&amp;Automatic</source>
        <translation>&amp;Automatica</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="336"/>
        <source>&amp;Monitor</source>
        <translation>M&amp;onitor</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="339"/>
        <source>Ventaro &amp;Home Page</source>
        <translation>&amp;Sito di Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="342"/>
        <source>&amp;About Ventaro</source>
        <translation>&amp;Informazioni su Ventaro</translation>
    </message>
</context>
<context>
    <name>Preferences</name>
    <message>
        <location filename="../ui/Preferences.ui" line="9"/>
        <source>Ventaro Preferences</source>
        <translation>Preferenze di Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="17"/>
        <source>General</source>
        <translation>Generali</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="21"/>
        <source>Start Ventaro when I log in</source>
        <translation>Avvia Ventaro all&apos;accesso</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="27"/>
        <source>Apply my manual speeds at start</source>
        <translation>Applica le mie velocità manuali all&apos;avvio</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="34"/>
        <source>Start automatic control at start</source>
        <translation>Avvia il controllo automatico all&apos;avvio</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="41"/>
        <source>Restore the machine&apos;s own fan speeds when quitting</source>
        <translation>Ripristina le velocità originali delle ventole all&apos;uscita</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="47"/>
        <source>Keep reading the fans while no window is shown</source>
        <translation>Continua a leggere le ventole anche senza finestre aperte</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="55"/>
        <source>Temperature unit:</source>
        <translation>Unità di temperatura:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="61"/>
        <source>Celsius (°C)</source>
        <translation>Celsius (°C)</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="62"/>
        <source>Fahrenheit (°F)</source>
        <translation>Fahrenheit (°F)</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="76"/>
        <source>Notifications &amp;&amp; Security</source>
        <translation>Notifiche &amp;&amp; sicurezza</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="82"/>
        <source>Warn me when the CPU reaches</source>
        <translation>Avvisami quando la CPU raggiunge</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="103"/>
        <source>Leave automatic mode without asking</source>
        <translation>Lascia la modalità automatica senza chiedere</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="109"/>
        <source>Keep the administrator password in my keyring</source>
        <translation>Conserva la password dell&apos;amministratore nel portachiavi</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="117"/>
        <source>Check for updates:</source>
        <translation>Cerca aggiornamenti:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="123"/>
        <source>Daily</source>
        <translation>Ogni giorno</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="124"/>
        <source>Weekly</source>
        <translation>Ogni settimana</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="125"/>
        <source>Never</source>
        <translation>Mai</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="130"/>
        <source>Check Now</source>
        <translation>Controlla ora</translation>
    </message>
</context>
<context>
    <name>StatusViews</name>
    <message>
        <location filename="../ui/StatusViews.ui" line="8"/>
        <source>Speed of the fans</source>
        <translation>Velocità delle ventole</translation>
    </message>
    <message>
        <location filename="../ui/StatusViews.ui" line="17"/>
        <source>Fan 1</source>
        <translation>Ventola 1</translation>
    </message>
    <message>
        <location filename="../ui/StatusViews.ui" line="28"/>
        <source>Fan 2</source>
        <translation>Ventola 2</translation>
    </message>
</context>
<context>
    <name>Warning</name>
    <message>
        <location filename="../ui/Warning.ui" line="6"/>
        <source>Automatic Control Is Running</source>
        <translation>Il controllo automatico è attivo</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="12"/>
        <source>Automatic control is still running. Stop it and switch to manual mode?</source>
        <translation>Il controllo automatico è ancora attivo. Fermarlo e passare alla modalità manuale?</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="19"/>
        <source>Do not ask again</source>
        <translation>Non chiedere più</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="32"/>
        <source>Keep Automatic</source>
        <translation>Resta in automatico</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="37"/>
        <source>Stop and Switch</source>
        <translation>Ferma e passa</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../../app/main.cpp" line="39"/>
        <source>Ventaro cannot start because its installation is incomplete.

%1</source>
        <translation>Ventaro non può avviarsi perché l&apos;installazione è incompleta.

%1</translation>
    </message>
</context>
<context>
    <name>ventaro::Displays</name>
    <message>
        <location filename="../../app/Displays.cpp" line="66"/>
        <source>%1 rpm</source>
        <translation>%1 giri/min</translation>
    </message>
    <message>
        <location filename="../../app/Displays.cpp" line="90"/>
        <source>— rpm</source>
        <comment>a fan speed the SMC did not give</comment>
        <translation>— giri/min</translation>
    </message>
    <message>
        <location filename="../../app/Displays.cpp" line="105"/>
        <source>— %1</source>
        <comment>a temperature the SMC did not give; %1 is the unit</comment>
        <translation>— %1</translation>
    </message>
    <message>
        <location filename="../../app/Displays.cpp" line="121"/>
        <source>CPU temperature unknown</source>
        <translation>Temperatura della CPU sconosciuta</translation>
    </message>
</context>
<context>
    <name>ventaro::Ventaro</name>
    <message>
        <location filename="../../app/Ventaro.cpp" line="53"/>
        <source>%1 rpm</source>
        <translation>%1 giri/min</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="85"/>
        <source>Cannot open %1: %2</source>
        <translation>Impossibile aprire %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="92"/>
        <source>Cannot load %1: %2</source>
        <translation>Impossibile caricare %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="123"/>
        <source>MainWindow.ui does not hold a main window</source>
        <translation>MainWindow.ui non contiene una finestra principale</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="176"/>
        <source>A user-interface file of the bundle is incomplete</source>
        <translation>Un file dell&apos;interfaccia utente del pacchetto è incompleto</translation>
    </message>
    <message>
        <location filename="../../app/VentaroStartup.cpp" line="42"/>
        <source>You are running Ventaro on an unsupported machine!</source>
        <translation>Stai usando Ventaro su una macchina non supportata!</translation>
    </message>
    <message>
        <location filename="../../app/VentaroStartup.cpp" line="43"/>
        <source>I will quit!</source>
        <translation>Esco!</translation>
    </message>
    <message>
        <location filename="../../app/VentaroStartup.cpp" line="58"/>
        <source>Ventaro - Manual Mode</source>
        <translation>Ventaro - Modalità manuale</translation>
    </message>
    <message>
        <location filename="../../app/VentaroStartup.cpp" line="88"/>
        <source>None</source>
        <translation>Nessuna</translation>
    </message>
    <message>
        <location filename="../../app/VentaroStartup.cpp" line="200"/>
        <location filename="../../app/VentaroStartup.cpp" line="204"/>
        <source>Start</source>
        <translation>Avvia</translation>
    </message>
    <message>
        <location filename="../../app/VentaroStartup.cpp" line="202"/>
        <source>State: OFF</source>
        <translation>Stato: SPENTO</translation>
    </message>
</context>
</TS>
