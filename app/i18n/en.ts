<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- English needs a table only for its plural forms; every other text is its own key. -->
<context>
    <name>zelto</name>
    <message numerus="yes">
        <source>%n days remaining</source>
        <translation>
            <numerusform>%n day remaining</numerusform>
            <numerusform>%n days remaining</numerusform>
        </translation>
    </message>
</context>
</TS>
