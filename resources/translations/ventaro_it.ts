<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>About</name>
    <message>
        <location filename="../ui/About.ui" line="6" />
        <source>About Ventaro</source>
        <translation>Informazioni su Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/About.ui" line="26" />
        <source>Fan control for Intel Macs running Linux</source>
        <translation>Controllo delle ventole per Mac Intel con Linux</translation>
    </message>
</context>
<context>
    <name>AuthPanel</name>
    <message>
        <location filename="../ui/AuthPanel.ui" line="6" />
        <source>Authentication Required</source>
        <translation>Autenticazione richiesta</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="13" />
        <source>Changing the fan speeds needs an administrator. Type the name and password of an administrator account.</source>
        <translation>Per cambiare la velocità delle ventole serve un amministratore. Inserisci nome e password di un account amministratore.</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="22" />
        <source>Name:</source>
        <translation>Nome:</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="31" />
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <location filename="../ui/AuthPanel.ui" line="44" />
        <source>Invalid name or password. Please try again.</source>
        <translation>Nome o password non validi. Riprova.</translation>
    </message>
</context>
<context>
    <name>Donate</name>
    <message>
        <location filename="../ui/Donate.ui" line="6" />
        <source>Support Ventaro</source>
        <translation>Sostieni Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/Donate.ui" line="12" />
        <source>Ventaro is free software. If it keeps your Mac cool, please consider a small donation to support its development.</source>
        <translation>Ventaro è software libero. Se tiene fresco il tuo Mac, considera una piccola donazione per sostenerne lo sviluppo.</translation>
    </message>
    <message>
        <location filename="../ui/Donate.ui" line="26" />
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <location filename="../ui/Donate.ui" line="32" />
        <source>Donate…</source>
        <translation>Dona…</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../ui/MainWindow.ui" line="9" />
        <source>Ventaro - Manual Mode</source>
        <translation>Ventaro - Modalità manuale</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="23" />
        <source>Fan 1</source>
        <translation>Ventola 1</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="28" />
        <location filename="../ui/MainWindow.ui" line="92" />
        <source>Current speed:</source>
        <translation>Velocità attuale:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="39" />
        <location filename="../ui/MainWindow.ui" line="103" />
        <source>Share of maximum:</source>
        <translation>Quota del massimo:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="62" />
        <location filename="../ui/MainWindow.ui" line="126" />
        <source>Minimum speed:</source>
        <translation>Velocità minima:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="70" />
        <source>Lowest speed the first fan may turn at</source>
        <translation>Velocità più bassa della prima ventola</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="75" />
        <location filename="../ui/MainWindow.ui" line="139" />
        <source> rpm</source>
        <comment>unit after a fan speed</comment>
        <translation> giri/min</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="87" />
        <source>Fan 2</source>
        <translation>Ventola 2</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="134" />
        <source>Lowest speed the second fan may turn at</source>
        <translation>Velocità più bassa della seconda ventola</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="153" />
        <source>CPU temperature</source>
        <translation>Temperatura della CPU</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="176" />
        <source>Same speed for both fans</source>
        <translation>Stessa velocità per entrambe le ventole</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="187" />
        <source>Apply</source>
        <translation>Applica</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="188" />
        <source>Set the fans&apos; minimum speeds to the values above</source>
        <translation>Imposta le velocità minime delle ventole ai valori indicati</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="204" />
        <source>Temperature band</source>
        <translation>Intervallo di temperatura</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="210" />
        <source>Idle temperature:</source>
        <translation>Temperatura a riposo:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="219" />
        <source>Below this temperature the fans stay at their lowest speed</source>
        <translation>Sotto questa temperatura le ventole restano alla velocità più bassa</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="224" />
        <source>Maximum temperature:</source>
        <translation>Temperatura massima:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="233" />
        <source>At this temperature the fans reach their highest speed</source>
        <translation>A questa temperatura le ventole raggiungono la velocità massima</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="238" />
        <source>Limit fan noise</source>
        <translation>Limita il rumore delle ventole</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="239" />
        <source>Keep the fans below 3500 rpm unless the CPU runs hotter than 75 °C</source>
        <translation>Tiene le ventole sotto i 3500 giri/min se la CPU non supera i 75 °C</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="244" />
        <source>The temperatures set for battery power in the preferences apply</source>
        <translation>Valgono le temperature impostate nelle preferenze per l&apos;alimentazione a batteria</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="253" />
        <source>Current state</source>
        <translation>Stato attuale</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="258" />
        <source>Fan 1:</source>
        <translation>Ventola 1:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="268" />
        <source>Fan 2:</source>
        <translation>Ventola 2:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="278" />
        <source>CPU temperature:</source>
        <translation>Temperatura della CPU:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="288" />
        <source>Following:</source>
        <translation>Segue:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="294" />
        <source>The sensor automatic control follows, chosen in the preferences or the Sensors window, and its reading</source>
        <translation>Il sensore seguito dal controllo automatico, scelto nelle preferenze o nella finestra Sensori, e la sua lettura</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="299" />
        <source>Target speed:</source>
        <translation>Velocità obiettivo:</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="319" />
        <source>Start</source>
        <translation>Avvia</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="320" />
        <source>Start or stop automatic fan control</source>
        <translation>Avvia o ferma il controllo automatico delle ventole</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="332" />
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="338" />
        <source>&amp;Mode</source>
        <translation>&amp;Modalità</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="343" />
        <source>&amp;Window</source>
        <translation>Fi&amp;nestra</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="349" />
        <source>&amp;Help</source>
        <translation>&amp;Aiuto</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="359" />
        <source>&amp;Preferences…</source>
        <translation>&amp;Preferenze…</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="364" />
        <source>&amp;Quit</source>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="369" />
        <source>&amp;Manual</source>
        <translation>&amp;Manuale</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="373" />
        <source>&amp;Automatic</source>
        <translation>&amp;Automatica</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="377" />
        <source>&amp;Monitor</source>
        <translation>M&amp;onitor</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="380" />
        <source>&amp;History</source>
        <translation>&amp;Cronologia</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="383" />
        <source>&amp;Sensors</source>
        <translation>&amp;Sensori</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="386" />
        <source>Ventaro &amp;Home Page</source>
        <translation>&amp;Sito di Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.ui" line="389" />
        <source>&amp;About Ventaro</source>
        <translation>&amp;Informazioni su Ventaro</translation>
    </message>
</context>
<context>
    <name>Preferences</name>
    <message>
        <location filename="../ui/Preferences.ui" line="9" />
        <source>Ventaro Preferences</source>
        <translation>Preferenze di Ventaro</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="17" />
        <source>General</source>
        <translation>Generali</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="21" />
        <source>Start Ventaro when I log in</source>
        <translation>Avvia Ventaro all&apos;accesso</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="27" />
        <source>Apply my manual speeds at start</source>
        <translation>Applica le mie velocità manuali all&apos;avvio</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="34" />
        <source>Start automatic control at start</source>
        <translation>Avvia il controllo automatico all&apos;avvio</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="41" />
        <source>Restore the machine&apos;s own fan speeds when quitting</source>
        <translation>Ripristina le velocità originali delle ventole all&apos;uscita</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="47" />
        <source>Keep reading the fans while no window is shown</source>
        <translation>Continua a leggere le ventole anche senza finestre aperte</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="55" />
        <source>Temperature unit:</source>
        <translation>Unità di temperatura:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="61" />
        <source>Celsius (°C)</source>
        <translation>Celsius (°C)</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="62" />
        <source>Fahrenheit (°F)</source>
        <translation>Fahrenheit (°F)</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="67" />
        <source>Automatic control follows:</source>
        <translation>Il controllo automatico segue:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="75" />
        <source>The sensor whose temperature sets the fans&apos; speed in automatic mode</source>
        <translation>Il sensore la cui temperatura regola la velocità delle ventole in modalità automatica</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="82" />
        <source>Automatic control on battery power</source>
        <translation>Controllo automatico a batteria</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="87" />
        <source>Idle temperature:</source>
        <translation>Temperatura a riposo:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="95" />
        <location filename="../ui/Preferences.ui" line="110" />
        <source>Not set</source>
        <translation>Non impostata</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="97" />
        <source>On battery power, used in place of the idle temperature of automatic mode; both temperatures must be set</source>
        <translation>A batteria, usata al posto della temperatura a riposo della modalità automatica; vanno impostate entrambe le temperature</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="102" />
        <source>Maximum temperature:</source>
        <translation>Temperatura massima:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="112" />
        <source>On battery power, used in place of the maximum temperature of automatic mode; both temperatures must be set</source>
        <translation>A batteria, usata al posto della temperatura massima della modalità automatica; vanno impostate entrambe le temperature</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="127" />
        <source>Notifications &amp;&amp; Security</source>
        <translation>Notifiche &amp;&amp; sicurezza</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="133" />
        <source>Warn me when the CPU reaches</source>
        <translation>Avvisami quando la CPU raggiunge</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="154" />
        <source>About Desktop Notifications…</source>
        <translation>Informazioni sulle notifiche del desktop…</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="160" />
        <source>Leave automatic mode without asking</source>
        <translation>Lascia la modalità automatica senza chiedere</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="166" />
        <source>Keep the administrator password in my keyring</source>
        <translation>Conserva la password dell&apos;amministratore nel portachiavi</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="174" />
        <source>Check for updates:</source>
        <translation>Cerca aggiornamenti:</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="180" />
        <source>Daily</source>
        <translation>Ogni giorno</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="181" />
        <source>Weekly</source>
        <translation>Ogni settimana</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="182" />
        <source>Never</source>
        <translation>Mai</translation>
    </message>
    <message>
        <location filename="../ui/Preferences.ui" line="187" />
        <source>Check Now</source>
        <translation>Controlla ora</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../../app/ui/Interface.cpp" line="146" />
        <source>Cannot open %1: %2</source>
        <translation>Impossibile aprire %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/ui/Interface.cpp" line="152" />
        <source>Cannot load %1: %2</source>
        <translation>Impossibile caricare %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/ui/Interface.cpp" line="170" />
        <source>MainWindow.ui does not hold a main window</source>
        <translation>MainWindow.ui non contiene una finestra principale</translation>
    </message>
    <message>
        <location filename="../../app/ui/Interface.cpp" line="209" />
        <location filename="../../app/ui/Interface.cpp" line="305" />
        <source>A user-interface file of the bundle is incomplete</source>
        <translation>Un file dell&apos;interfaccia utente del pacchetto è incompleto</translation>
    </message>
    <message>
        <location filename="../../app/ui/Interface.cpp" line="223" />
        <source>Cannot open %1</source>
        <translation>Impossibile aprire %1</translation>
    </message>
    <message>
        <location filename="../../app/ui/Interface.cpp" line="286" />
        <source>%1 does not hold a dialog</source>
        <translation>%1 non contiene una finestra di dialogo</translation>
    </message>
</context>
<context>
    <name>StatusViews</name>
    <message>
        <location filename="../ui/StatusViews.ui" line="8" />
        <source>Speed of the fans</source>
        <translation>Velocità delle ventole</translation>
    </message>
    <message>
        <location filename="../ui/StatusViews.ui" line="17" />
        <source>Fan 1</source>
        <translation>Ventola 1</translation>
    </message>
    <message>
        <location filename="../ui/StatusViews.ui" line="28" />
        <source>Fan 2</source>
        <translation>Ventola 2</translation>
    </message>
</context>
<context>
    <name>Warning</name>
    <message>
        <location filename="../ui/Warning.ui" line="6" />
        <source>Automatic Control Is Running</source>
        <translation>Il controllo automatico è attivo</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="12" />
        <source>Automatic control is still running. Stop it and switch to manual mode?</source>
        <translation>Il controllo automatico è ancora attivo. Fermarlo e passare alla modalità manuale?</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="19" />
        <source>Do not ask again</source>
        <translation>Non chiedere più</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="32" />
        <source>Keep Automatic</source>
        <translation>Resta in automatico</translation>
    </message>
    <message>
        <location filename="../ui/Warning.ui" line="37" />
        <source>Stop and Switch</source>
        <translation>Ferma e passa</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <location filename="../../app/main.cpp" line="92" />
        <source>Ventaro cannot start because its installation is incomplete.

%1</source>
        <translation>Ventaro non può avviarsi perché l&apos;installazione è incompleta.

%1</translation>
    </message>
</context>
<context>
    <name>ventaro::AuthorizationPanel</name>
    <message>
        <location filename="../../app/ui/AuthorizationPanel.cpp" line="99" />
        <source>The account &quot;%1&quot; may not run administrator commands. An administrator can allow it, for example by adding it to the sudo group.</source>
        <translation>L&apos;account &quot;%1&quot; non può eseguire comandi da amministratore. Un amministratore può consentirlo, per esempio aggiungendolo al gruppo sudo.</translation>
    </message>
    <message>
        <location filename="../../app/ui/AuthorizationPanel.cpp" line="103" />
        <source>Ventaro can only use the password of the account it runs as, &quot;%1&quot;.</source>
        <translation>Ventaro può usare solo la password dell&apos;account con cui è in esecuzione, &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../../app/ui/AuthorizationPanel.cpp" line="106" />
        <source>Administrator commands cannot be run: sudo is not installed.</source>
        <translation>Impossibile eseguire comandi da amministratore: sudo non è installato.</translation>
    </message>
</context>
<context>
    <name>ventaro::AutomaticControl</name>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="63" />
        <location filename="../../app/core/AutomaticControl.cpp" line="186" />
        <source>State: OFF</source>
        <translation>Stato: SPENTO</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="64" />
        <location filename="../../app/core/AutomaticControl.cpp" line="187" />
        <source>Start</source>
        <translation>Avvia</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="65" />
        <location filename="../../app/core/AutomaticControl.cpp" line="198" />
        <source>Mode: Manual</source>
        <translation>Modalità: Manuale</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="187" />
        <source>Stop</source>
        <translation>Ferma</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="186" />
        <source>State: ON</source>
        <translation>Stato: ATTIVO</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="75" />
        <source>On battery: quieter band</source>
        <translation>A batteria: intervallo più silenzioso</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="198" />
        <source>Mode: Automatic</source>
        <translation>Modalità: Automatica</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="201" />
        <source>AUTO</source>
        <translation>AUTO</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="201" />
        <source>MANUAL</source>
        <translation>MANUALE</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="211" />
        <source>Automatic Mode ON</source>
        <translation>Modalità automatica ATTIVA</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="211" />
        <source>Start Automatic Mode</source>
        <translation>Avvio della modalità automatica</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="214" />
        <source>Automatic Mode OFF</source>
        <translation>Modalità automatica DISATTIVA</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="214" />
        <source>Stop Automatic Mode</source>
        <translation>Arresto della modalità automatica</translation>
    </message>
    <message>
        <location filename="../../app/ui/AutomaticView.cpp" line="74" />
        <source>STOP</source>
        <translation>STOP</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="197" />
        <source>Ventaro - Automatic Mode</source>
        <translation>Ventaro - Modalità automatica</translation>
    </message>
    <message>
        <location filename="../../app/core/AutomaticControl.cpp" line="62" />
        <location filename="../../app/core/AutomaticControl.cpp" line="197" />
        <source>Ventaro - Manual Mode</source>
        <translation>Ventaro - Modalità manuale</translation>
    </message>
</context>
<context>
    <name>ventaro::AutomaticView</name>
    <message>
        <location filename="../../app/ui/AutomaticView.cpp" line="92" />
        <source>%1, %2</source>
        <comment>the sensor followed and its temperature</comment>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>ventaro::CommandLine</name>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="44" />
        <source>Watches and sets the fan speeds. With an option below, talks to the running Ventaro instead of starting one.</source>
        <translation>Controlla e imposta la velocità delle ventole. Con una delle opzioni seguenti dialoga con il Ventaro in esecuzione invece di avviarne uno.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="50" />
        <source>Shows this help.</source>
        <translation>Mostra questo aiuto.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="53" />
        <source>Prints the readings and the mode of the running Ventaro.</source>
        <translation>Mostra le letture e la modalità del Ventaro in esecuzione.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="55" />
        <source>Prints every temperature sensor&apos;s reading and marks the one automatic control follows.</source>
        <translation>Stampa la lettura di ogni sensore di temperatura e indica quello seguito dal controllo automatico.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="57" />
        <source>Selects automatic or manual mode.</source>
        <translation>Seleziona la modalità automatica o manuale.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="60" />
        <source>Starts automatic control (selecting automatic mode).</source>
        <translation>Avvia il controllo automatico (selezionando la modalità automatica).</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="61" />
        <source>Stops automatic control.</source>
        <translation>Ferma il controllo automatico.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="62" />
        <source>Sets both fans&apos; minimum speed.</source>
        <translation>Imposta la velocità minima di entrambe le ventole.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="64" />
        <source>Prints Ventaro&apos;s version.</source>
        <translation>Mostra la versione di Ventaro.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="66" />
        <source>Controls the fans with no window, as a service (first, before its own options; &quot;ventaro --headless --help&quot; lists them).</source>
        <translation>Controlla le ventole senza finestra, come servizio (per prima, prima delle sue opzioni; &quot;ventaro --headless --help&quot; le elenca).</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="84" />
        <source>The system service did not authorize the change: %1.
Run the command with sudo, or as a user polkit authorizes.</source>
        <translation>Il servizio di sistema non ha autorizzato la modifica: %1.
Esegui il comando con sudo, o come un utente autorizzato da polkit.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="99" />
        <location filename="../../app/services/CommandLine.cpp" line="120" />
        <location filename="../../app/services/CommandLine.cpp" line="137" />
        <source>unknown</source>
        <translation>sconosciuta</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="99" />
        <source>%1 rpm</source>
        <translation>%1 giri/min</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="106" />
        <source>automatic</source>
        <translation>automatica</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="108" />
        <source>manual</source>
        <translation>manuale</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="115" />
        <source>Mode: %1</source>
        <translation>Modalità: %1</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="117" />
        <source> (automatic control running)</source>
        <translation> (controllo automatico in funzione)</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="119" />
        <source>CPU temperature: %1</source>
        <translation>Temperatura CPU: %1</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="128" />
        <source>Fan %1: %2</source>
        <translation>Ventola %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="130" />
        <source>Target: %1</source>
        <translation>Obiettivo: %1</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="160" />
        <source>The running Ventaro does not tell its sensors: it is older than this command.</source>
        <translation>Il Ventaro in esecuzione non comunica i suoi sensori: è più vecchio di questo comando.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="166" />
        <source>No temperature sensor has been read yet.</source>
        <translation>Nessun sensore di temperatura è stato ancora letto.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="181" />
        <source>(followed by automatic control)</source>
        <translation>(seguito dal controllo automatico)</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="219" />
        <source>Ventaro asks for the administrator password in its window.</source>
        <translation>Ventaro chiede la password di amministratore nella sua finestra.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="238" />
        <source>The administrator password was not given: the speed was not set.</source>
        <translation>La password di amministratore non è stata fornita: la velocità non è stata impostata.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="279" />
        <source>--start and --stop cannot be given together.</source>
        <translation>--start e --stop non possono essere usati insieme.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="332" />
        <source>--headless must come first, before its own options.</source>
        <translation>--headless deve venire per primo, prima delle sue opzioni.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="452" />
        <source>Automatic control is running: it would move this speed at its next step, so the speed was not set. Stop it with --stop (ventaro --stop --set-speed %1).</source>
        <translation>Il controllo automatico è attivo: al passo successivo cambierebbe questa velocità, perciò la velocità non è stata impostata. Fermalo con --stop (ventaro --stop --set-speed %1).</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="285" />
        <source>Unknown mode &quot;%1&quot;: use auto or manual.</source>
        <translation>Modalità &quot;%1&quot; sconosciuta: usa auto o manual.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="293" />
        <source>--set-speed needs a speed in rpm, a positive whole number, not &quot;%1&quot;.</source>
        <translation>--set-speed richiede una velocità in giri/min, un numero intero positivo, non &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="300" />
        <source>Unexpected argument &quot;%1&quot;.</source>
        <translation>Argomento inatteso &quot;%1&quot;.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="319" />
        <source>No session bus: cannot reach a running Ventaro.</source>
        <translation>Nessun bus di sessione: impossibile raggiungere un Ventaro in esecuzione.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="323" />
        <source>Ventaro is not running.</source>
        <translation>Ventaro non è in esecuzione.</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="242" />
        <location filename="../../app/services/CommandLine.cpp" line="344" />
        <source>Ventaro refused: %1</source>
        <translation>Ventaro ha rifiutato: %1</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="361" />
        <source>Ventaro did not tell its status: %1</source>
        <translation>Ventaro non ha comunicato il suo stato: %1</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="406" />
        <source>Ventaro cannot start its headless program %1: %2</source>
        <translation>Ventaro non può avviare il suo programma senza finestra %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/services/CommandLine.cpp" line="418" />
        <source>Try &quot;ventaro --help&quot;.</source>
        <translation>Prova &quot;ventaro --help&quot;.</translation>
    </message>
</context>
<context>
    <name>ventaro::ControlSensorChoice</name>
    <message>
        <location filename="../../app/ui/ControlSensorChoice.cpp" line="31" />
        <source>%1 (%2)</source>
        <comment>a sensor&apos;s name and its SMC key</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <location filename="../../app/ui/ControlSensorChoice.cpp" line="39" />
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <location filename="../../app/ui/ControlSensorChoice.cpp" line="40" />
        <source>Hottest of CPU and GPU</source>
        <translation>Il più caldo tra CPU e GPU</translation>
    </message>
</context>
<context>
    <name>ventaro::Displays</name>
    <message>
        <location filename="../../app/ui/Displays.cpp" line="106" />
        <source>%1 rpm</source>
        <translation>%1 giri/min</translation>
    </message>
    <message>
        <location filename="../../app/ui/Displays.cpp" line="111" />
        <source>— rpm</source>
        <comment>a fan speed the SMC did not give</comment>
        <translation>— giri/min</translation>
    </message>
    <message>
        <location filename="../../app/ui/Displays.cpp" line="133" />
        <source>%1/10</source>
        <comment>a fan&apos;s speed in tenths of its highest</comment>
        <translation>%1/10</translation>
    </message>
    <message>
        <location filename="../../app/ui/Displays.cpp" line="138" />
        <source>—/10</source>
        <comment>a fan&apos;s share the SMC did not give</comment>
        <translation>—/10</translation>
    </message>
    <message>
        <location filename="../../app/ui/Displays.cpp" line="151" />
        <source>— %1</source>
        <comment>a temperature the SMC did not give; %1 is the unit</comment>
        <translation>— %1</translation>
    </message>
    <message>
        <location filename="../../app/ui/Displays.cpp" line="209" />
        <source>CPU temperature unknown</source>
        <translation>Temperatura della CPU sconosciuta</translation>
    </message>
</context>
<context>
    <name>ventaro::HistoryView</name>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="334" />
        <source>CPU: %1 %2</source>
        <translation>CPU: %1 %2</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="335" />
        <source>CPU: unknown</source>
        <translation>CPU: sconosciuta</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="339" />
        <source>%1: %2 %3</source>
        <translation>%1: %2 %3</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="343" />
        <source>%1: unknown</source>
        <translation>%1: sconosciuta</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="348" />
        <source>Fan %1: %2 rpm</source>
        <translation>Ventola %1: %2 giri/min</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="349" />
        <source>Fan %1: unknown</source>
        <translation>Ventola %1: sconosciuta</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="352" />
        <source>Target: %1 rpm</source>
        <translation>Obiettivo: %1 giri/min</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="354" />
        <source>Minimum: %1 rpm</source>
        <translation>Minimo: %1 giri/min</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="370" />
        <source>No readings yet</source>
        <translation>Ancora nessuna lettura</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="407" />
        <source>Temperatures (%1)</source>
        <translation>Temperature (%1)</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="408" />
        <source>CPU temperature (%1)</source>
        <translation>Temperatura CPU (%1)</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="409" />
        <source>Fan speed (rpm)</source>
        <translation>Velocità ventole (giri/min)</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="551" />
        <source>Fan %1</source>
        <translation>Ventola %1</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="559" />
        <source>Target</source>
        <translation>Obiettivo</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="561" />
        <source>Minimum</source>
        <translation>Minimo</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="566" />
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="571" />
        <source>Automatic</source>
        <translation>Automatico</translation>
    </message>
    <message>
        <location filename="../../widgets/HistoryView.cpp" line="573" />
        <source>Warning</source>
        <translation>Avviso</translation>
    </message>
</context>
<context>
    <name>ventaro::HistoryWindow</name>
    <message>
        <location filename="../../app/ui/HistoryWindow.cpp" line="26" />
        <source>History</source>
        <translation>Cronologia</translation>
    </message>
    <message>
        <location filename="../../app/ui/HistoryWindow.cpp" line="31" />
        <source>Last 10 Minutes</source>
        <translation>Ultimi 10 minuti</translation>
    </message>
    <message>
        <location filename="../../app/ui/HistoryWindow.cpp" line="32" />
        <source>Last Hour</source>
        <translation>Ultima ora</translation>
    </message>
</context>
<context>
    <name>ventaro::PowerN</name>
    <message>
        <location filename="../../platform/PowerN.cpp" line="148" />
        <source>On A/C power</source>
        <translation>Alimentazione dalla rete elettrica</translation>
    </message>
    <message>
        <location filename="../../platform/PowerN.cpp" line="150" />
        <source>Battery charging...</source>
        <translation>Batteria in carica...</translation>
    </message>
    <message>
        <location filename="../../platform/PowerN.cpp" line="154" />
        <source>Time to charge: %i</source>
        <translation>Tempo alla carica completa: %i</translation>
    </message>
    <message>
        <location filename="../../platform/PowerN.cpp" line="158" />
        <location filename="../../platform/PowerN.cpp" line="168" />
        <source>Current charge: %d%%</source>
        <translation>Carica attuale: %d%%</translation>
    </message>
    <message>
        <location filename="../../platform/PowerN.cpp" line="162" />
        <source>On battery power</source>
        <translation>Alimentazione a batteria</translation>
    </message>
    <message>
        <location filename="../../platform/PowerN.cpp" line="164" />
        <source>Time remaining: %i minutes</source>
        <translation>Tempo rimanente: %i minuti</translation>
    </message>
    <message>
        <location filename="../../platform/PowerN.cpp" line="171" />
        <source>On UPS power</source>
        <translation>Alimentazione da UPS</translation>
    </message>
</context>
<context>
    <name>ventaro::SensorsWindow</name>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="40" />
        <source>Sensors</source>
        <translation>Sensori</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="43" />
        <source>Automatic control follows:</source>
        <translation>Il controllo automatico segue:</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="47" />
        <source>Sensor</source>
        <translation>Sensore</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="47" />
        <source>Key</source>
        <translation>Chiave</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="47" />
        <source>Temperature</source>
        <translation>Temperatura</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="47" />
        <source>Lowest</source>
        <translation>Minima</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="47" />
        <source>Highest</source>
        <translation>Massima</translation>
    </message>
    <message>
        <location filename="../../app/ui/SensorsWindow.cpp" line="177" />
        <source>%1, followed by automatic control</source>
        <comment>a sensor&apos;s name and key</comment>
        <translation>%1, seguito dal controllo automatico</translation>
    </message>
</context>
<context>
    <name>ventaro::ServiceDeference</name>
    <message>
        <location filename="../../app/ui/ServiceDeference.cpp" line="44" />
        <source>The Ventaro system service controls the fans. This window shows the readings; its controls ask the service, which may ask for an administrator password.</source>
        <translation>Il servizio di sistema di Ventaro controlla le ventole. Questa finestra mostra le letture; i suoi comandi si rivolgono al servizio, che può chiedere una password di amministratore.</translation>
    </message>
    <message>
        <location filename="../../app/ui/ServiceDeference.cpp" line="76" />
        <source>The system service controls the fans.</source>
        <translation>Il servizio di sistema controlla le ventole.</translation>
    </message>
</context>
<context>
    <name>ventaro::SoftwareUpdates</name>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="58" />
        <source>Ventaro has no update feed yet, so it cannot look for new versions.</source>
        <translation>Ventaro non ha ancora un canale di aggiornamento, quindi non può cercare nuove versioni.</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="74" />
        <source>Ventaro %1 is available</source>
        <translation>È disponibile Ventaro %1</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="76" />
        <location filename="../../app/services/SoftwareUpdates.cpp" line="84" />
        <source>You have version %1.</source>
        <translation>La tua versione è la %1.</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="79" />
        <source>Open Download Page</source>
        <translation>Apri la pagina di download</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="82" />
        <source>Read Release Notes</source>
        <translation>Leggi le note di rilascio</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="83" />
        <source>Later</source>
        <translation>Più tardi</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="111" />
        <source>Ventaro is up to date</source>
        <translation>Ventaro è aggiornato</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="112" />
        <source>Version %1 is the newest available.</source>
        <translation>La versione %1 è la più recente disponibile.</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="112" />
        <location filename="../../app/services/SoftwareUpdates.cpp" line="120" />
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../../app/services/SoftwareUpdates.cpp" line="120" />
        <source>Ventaro could not check for updates</source>
        <translation>Ventaro non è riuscito a cercare aggiornamenti</translation>
    </message>
</context>
<context>
    <name>ventaro::StatusItems</name>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="67" />
        <location filename="../../app/ui/StatusItems.cpp" line="68" />
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="72" />
        <source>Manual Mode</source>
        <translation>Modalità manuale</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="73" />
        <source>Automatic Mode</source>
        <translation>Modalità automatica</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="77" />
        <location filename="../../app/ui/StatusItems.cpp" line="165" />
        <source>Show Fan Rpm</source>
        <translation>Mostra giri ventole</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="79" />
        <location filename="../../app/ui/StatusItems.cpp" line="184" />
        <source>Show Temperature</source>
        <translation>Mostra temperatura</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="81" />
        <location filename="../../app/ui/StatusItems.cpp" line="193" />
        <source>Show Mode</source>
        <translation>Mostra modalità</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="83" />
        <source>Show Ventaro</source>
        <translation>Mostra Ventaro</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="84" />
        <source>Sensors…</source>
        <translation>Sensori…</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="85" />
        <source>Preferences…</source>
        <translation>Preferenze…</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="86" />
        <source>About Ventaro</source>
        <translation>Informazioni su Ventaro</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="88" />
        <source>Quit Ventaro</source>
        <translation>Esci da Ventaro</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="90" />
        <source>Apply Manual Speeds</source>
        <translation>Applica velocità manuali</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="126" />
        <source>Ventaro</source>
        <translation>Ventaro</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="129" />
        <location filename="../../app/ui/StatusItems.cpp" line="198" />
        <source>Hide Mode</source>
        <translation>Nascondi modalità</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="134" />
        <source>Mode: Manual</source>
        <translation>Modalità: Manuale</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="137" />
        <source>Set to %1 RPM</source>
        <translation>Imposta a %1 giri/min</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="143" />
        <source>Mode: Automatic</source>
        <translation>Modalità: Automatica</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="154" />
        <source>Fan speed — Ventaro</source>
        <translation>Velocità della ventola — Ventaro</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="156" />
        <source>Hide Fan Rpm</source>
        <translation>Nascondi giri ventole</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="173" />
        <source>CPU temperature — Ventaro</source>
        <translation>Temperatura della CPU — Ventaro</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="175" />
        <source>Hide Temperature</source>
        <translation>Nascondi temperatura</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="206" />
        <source>AUTO</source>
        <translation>AUTO</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="206" />
        <source>MANUAL</source>
        <translation>MANUALE</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="239" />
        <source>A</source>
        <comment>the badge of automatic mode on the tray icon</comment>
        <translation>A</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="242" />
        <source>M</source>
        <comment>the badge of manual mode on the tray icon</comment>
        <translation>M</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="249" />
        <source>Ventaro
%1
%2</source>
        <translation>Ventaro
%1
%2</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="299" />
        <source>CPU temperature: %1</source>
        <translation>Temperatura CPU: %1</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="309" />
        <source>Fan %1: %2</source>
        <translation>Ventola %1: %2</translation>
    </message>
    <message>
        <location filename="../../app/ui/StatusItems.cpp" line="378" />
        <source>No system tray: the status menu cannot be shown. Ventaro keeps running when this window is closed; start it again to bring the window back.</source>
        <translation>Nessuna area di notifica: il menu di stato non può essere mostrato. Ventaro resta in esecuzione quando questa finestra viene chiusa; avvialo di nuovo per riaprirla.</translation>
    </message>
</context>
<context>
    <name>ventaro::SystemService</name>
    <message>
        <location filename="../../app/services/SystemService.cpp" line="80" />
        <source>The system service did not authorize the change: %1.</source>
        <translation>Il servizio di sistema non ha autorizzato la modifica: %1.</translation>
    </message>
    <message>
        <location filename="../../app/services/SystemService.cpp" line="81" />
        <source>The system service did not make the change: %1.</source>
        <translation>Il servizio di sistema non ha eseguito la modifica: %1.</translation>
    </message>
</context>
<context>
    <name>ventaro::TemperatureWarning</name>
    <message>
        <location filename="../../app/core/TemperatureWarning.cpp" line="27" />
        <source>Warning Temerature</source>
        <translation>Avviso temperatura</translation>
    </message>
    <message>
        <location filename="../../app/core/TemperatureWarning.cpp" line="27" />
        <source>High value of temperature</source>
        <translation>Temperatura elevata</translation>
    </message>
</context>
<context>
    <name>ventaro::Toolbar</name>
    <message>
        <location filename="../../app/ui/Toolbar.cpp" line="64" />
        <source>Swith to manual mode</source>
        <translation>Passa alla modalità manuale</translation>
    </message>
    <message>
        <location filename="../../app/ui/Toolbar.cpp" line="67" />
        <source>Swith to automatic mode</source>
        <translation>Passa alla modalità automatica</translation>
    </message>
    <message>
        <location filename="../../app/ui/Toolbar.cpp" line="70" />
        <source>Preferences</source>
        <translation>Preferenze</translation>
    </message>
    <message>
        <location filename="../../app/ui/Toolbar.cpp" line="70" />
        <source>Open Preferences Panel</source>
        <translation>Apri il pannello delle preferenze</translation>
    </message>
    <message>
        <location filename="../../app/ui/Toolbar.cpp" line="76" />
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <location filename="../../app/ui/Toolbar.cpp" line="77" />
        <source>Show the Fans Speed</source>
        <translation>Mostra la velocità delle ventole</translation>
    </message>
</context>
<context>
    <name>ventaro::Ventaro</name>
    <message>
        <location filename="../../app/Ventaro.cpp" line="68" />
        <source>Ventaro cannot go on because its installation is damaged.</source>
        <translation>Ventaro non può continuare perché l&apos;installazione è danneggiata.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="69" />
        <location filename="../../app/Ventaro.cpp" line="163" />
        <source>Quit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="199" />
        <source>You are running Ventaro on an unsupported machine!</source>
        <translation>Stai usando Ventaro su una macchina non supportata!</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="200" />
        <source>I will quit!</source>
        <translation>Esco!</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="184" />
        <source>Ventaro - Manual Mode</source>
        <translation>Ventaro - Modalità manuale</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="170" />
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="209" />
        <source>The README tells more.</source>
        <translation>Il README spiega di più.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="213" />
        <source>VENTARO_SMC is set to &quot;%1&quot;, which names no SMC.

Use applesmc, applesmc:DIR, emulator or emulator:NAME, or unset it, and start Ventaro again.</source>
        <translation>VENTARO_SMC vale &quot;%1&quot;, che non indica alcun SMC.

Usa applesmc, applesmc:DIR, emulator o emulator:NOME, oppure rimuovila, e avvia di nuovo Ventaro.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="219" />
        <source>There is no applesmc device in %1, and no SMC emulator listens on the socket &quot;%2&quot;.

On a Mac, load the driver with &quot;sudo modprobe applesmc&quot; and start Ventaro again. Without a Mac, start smc-emulator first, or name its socket with VENTARO_SMC=emulator:NAME.</source>
        <translation>Non c&apos;è alcun dispositivo applesmc in %1 e nessun emulatore SMC è in ascolto sul socket &quot;%2&quot;.

Su un Mac, carica il driver con &quot;sudo modprobe applesmc&quot; e avvia di nuovo Ventaro. Senza un Mac, avvia prima smc-emulator, oppure indica il suo socket con VENTARO_SMC=emulator:NOME.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="226" />
        <source>VENTARO_SMC names the applesmc device in %1, but there is none.

Load the driver with &quot;sudo modprobe applesmc&quot;, or correct VENTARO_SMC, and start Ventaro again.</source>
        <translation>VENTARO_SMC indica il dispositivo applesmc in %1, ma non ce n&apos;è nessuno.

Carica il driver con &quot;sudo modprobe applesmc&quot;, oppure correggi VENTARO_SMC, e avvia di nuovo Ventaro.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="232" />
        <source>VENTARO_SMC names the SMC emulator on the socket &quot;%1&quot;, but none listens there.

Start it with &quot;smc-emulator --model MODEL --socket %1&quot;, or correct VENTARO_SMC, and start Ventaro again.</source>
        <translation>VENTARO_SMC indica l&apos;emulatore SMC sul socket &quot;%1&quot;, ma nessuno è in ascolto lì.

Avvialo con &quot;smc-emulator --model MODELLO --socket %1&quot;, oppure correggi VENTARO_SMC, e avvia di nuovo Ventaro.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="238" />
        <source>The SMC at %1 is there, but this user may not use it.

The applesmc driver&apos;s files are readable by every user unless the system was changed: check their permissions, then start Ventaro again.</source>
        <translation>L&apos;SMC in %1 c&apos;è, ma questo utente non può usarlo.

I file del driver applesmc sono leggibili da ogni utente, salvo modifiche al sistema: controllane i permessi, poi avvia di nuovo Ventaro.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="244" />
        <source>The SMC at %1 is there, but it did not answer.

Start Ventaro again; should it still not answer, restart the emulator or reload the driver with &quot;sudo modprobe -r applesmc&quot; and &quot;sudo modprobe applesmc&quot;.</source>
        <translation>L&apos;SMC in %1 c&apos;è, ma non ha risposto.

Avvia di nuovo Ventaro; se ancora non risponde, riavvia l&apos;emulatore o ricarica il driver con &quot;sudo modprobe -r applesmc&quot; e &quot;sudo modprobe applesmc&quot;.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="256" />
        <source>Ventaro cannot reach the SMC, which reads and sets the fans.</source>
        <translation>Ventaro non riesce a raggiungere l&apos;SMC, che legge e imposta le ventole.</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="290" />
        <source>Launch at Startup!</source>
        <translation>Avvio all&apos;accesso!</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="291" />
        <source>This is the first launch of Ventaro, would you that it will lounch at start time?</source>
        <translation>Questo è il primo avvio di Ventaro: vuoi che si avvii all&apos;accesso?</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="292" />
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="292" />
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <location filename="../../app/Ventaro.cpp" line="469" />
        <source>%1 %2</source>
        <comment>the application&apos;s name and version</comment>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>ventaro::WebPages</name>
    <message>
        <location filename="../../app/ui/WebPages.cpp" line="92" />
        <source>Ventaro has no home page yet.</source>
        <translation>Ventaro non ha ancora una pagina web.</translation>
    </message>
    <message>
        <location filename="../../app/ui/WebPages.cpp" line="105" />
        <source>Ventaro has no donation page yet.</source>
        <translation>Ventaro non ha ancora una pagina per le donazioni.</translation>
    </message>
    <message>
        <location filename="../../app/ui/WebPages.cpp" line="127" />
        <source>No web browser could open this page.</source>
        <translation>Nessun browser web è riuscito ad aprire questa pagina.</translation>
    </message>
    <message>
        <location filename="../../app/ui/WebPages.cpp" line="128" />
        <source>Copy its address into a web browser:
%1</source>
        <translation>Copia il suo indirizzo in un browser web:
%1</translation>
    </message>
    <message>
        <location filename="../../app/ui/WebPages.cpp" line="129" />
        <source>Copy Address</source>
        <translation>Copia indirizzo</translation>
    </message>
    <message>
        <location filename="../../app/ui/WebPages.cpp" line="129" />
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
</context>
</TS>
