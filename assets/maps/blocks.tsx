<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="blocks" tilewidth="64" tileheight="64" spacing="2" margin="1" tilecount="8" columns="4">
 <image source="blocks.png" width="264" height="132"/>
 <tile id="2" type="wall">
  <properties>
   <property name="height" type="int" value="32"/>
   <property name="colour" type="color" value="#ff3050c8"/>
  </properties>
 </tile>
</tileset>
