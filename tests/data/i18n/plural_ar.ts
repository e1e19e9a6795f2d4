<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<!-- Each of the six Arabic plural forms marked, so that the test sees which one was chosen. -->
<context>
    <name>zelto</name>
    <message numerus="yes">
        <source>%n days remaining</source>
        <translation>
            <numerusform>zero:%n</numerusform>
            <numerusform>one:%n</numerusform>
            <numerusform>two:%n</numerusform>
            <numerusform>few:%n</numerusform>
            <numerusform>many:%n</numerusform>
            <numerusform>other:%n</numerusform>
        </translation>
    </message>
</context>
</TS>
